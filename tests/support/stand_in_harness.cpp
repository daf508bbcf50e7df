#include "support/stand_in_harness.h"

#include "wire/packet_codec.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QSslCertificate>
#include <QTimer>

#include <csignal>

namespace pqtest {

bool spinUntil(const std::function<bool()> &done, int timeoutMs) {
  // A real event loop, woken every few milliseconds to look again: sockets
  // and processes deliver exactly as they do in the application.
  QDeadlineTimer deadline(timeoutMs);
  QEventLoop loop;
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, &loop, &QEventLoop::quit);
  tick.start(5);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    loop.exec();
  }
  return true;
}

QSslConfiguration trustingConfiguration(const QString &caPath) {
  QSslConfiguration config = QSslConfiguration::defaultConfiguration();
  auto cas = config.caCertificates();
  cas += QSslCertificate::fromPath(caPath);
  config.setCaCertificates(cas);
  return config;
}

StandInProcess::StandInProcess(QStringList extraArgs, QString dataDir)
    : extraArgs_(std::move(extraArgs)), dataDir_(std::move(dataDir)) {
  if (dataDir_.isEmpty()) {
    tempDir_ = std::make_unique<QTemporaryDir>();
    dataDir_ = tempDir_->path();
  }
}

StandInProcess::~StandInProcess() { stop(); }

void StandInProcess::readOutput() {
  while (process_.canReadLine())
    lines_ << QString::fromUtf8(process_.readLine()).trimmed();
  stderr_ += QString::fromUtf8(process_.readAllStandardError());
}

bool StandInProcess::start(int timeoutMs) {
  process_.setProgram(QStringLiteral(PELLOQ_SERVER_BINARY));
  process_.setArguments(QStringList{QStringLiteral("--port"), QStringLiteral("0"),
                                    QStringLiteral("--quote-port"), QStringLiteral("0"),
                                    QStringLiteral("--media-port"), QStringLiteral("0"),
                                    QStringLiteral("--data-dir"), dataDir_,
                                    QStringLiteral("--demo-password"), demoPassword()} +
                        extraArgs_);
  process_.start();
  if (!process_.waitForStarted(timeoutMs)) return false;
  const bool ok = spinUntil(
      [&] {
        readOutput();
        for (const auto &l : lines_)
          if (l.startsWith(QLatin1String("pelloq-server media "))) return true;
        return process_.state() == QProcess::NotRunning;
      },
      timeoutMs);
  for (const auto &l : lines_) {
    if (l.startsWith(QLatin1String("pelloq-server listening ")))
      url_ = QUrl(l.mid(int(strlen("pelloq-server listening "))));
    else if (l.startsWith(QLatin1String("pelloq-server ca ")))
      caPath_ = l.mid(int(strlen("pelloq-server ca ")));
    else if (l.startsWith(QLatin1String("pelloq-server quotes ")))
      quoteUrl_ = l.mid(int(strlen("pelloq-server quotes ")));
    else if (l.startsWith(QLatin1String("pelloq-server media ")))
      mediaUrl_ = l.mid(int(strlen("pelloq-server media ")));
  }
  return ok && process_.state() == QProcess::Running && url_.isValid() && !caPath_.isEmpty();
}

int StandInProcess::stop(int timeoutMs) {
  if (process_.state() == QProcess::NotRunning) return process_.exitCode();
  ::kill(pid_t(process_.processId()), SIGTERM);
  if (!process_.waitForFinished(timeoutMs)) {
    process_.kill();
    process_.waitForFinished(2000);
    return -1;
  }
  readOutput();
  return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
}

QString StandInProcess::waitForCode(const QString &kind, int timeoutMs) {
  const QString prefix = QStringLiteral("pelloq-server code kind=%1 ").arg(kind);
  QString found;
  spinUntil(
      [&] {
        readOutput();
        int seen = 0;
        for (const auto &l : lines_) {
          if (!l.startsWith(prefix)) continue;
          if (seen++ < codesRead_[kind]) continue;
          found = l.section(QStringLiteral("code="), -1);
          return true;
        }
        return false;
      },
      timeoutMs);
  if (!found.isEmpty()) ++codesRead_[kind];
  return found;
}

WireClient::WireClient() {
  QObject::connect(&socket_, &QWebSocket::binaryMessageReceived, [this](const QByteArray &f) {
    for (auto &m : accumulator_.feed(f)) inbox_.push_back(std::move(m));
  });
  QObject::connect(&socket_, &QWebSocket::disconnected,
                   [this] { closeCode_ = int(socket_.closeCode()); });
}

WireClient::~WireClient() { close(); }

bool WireClient::open(const QUrl &url, const QString &caPath, int timeoutMs) {
  socket_.setSslConfiguration(trustingConfiguration(caPath));
  socket_.open(url);
  return spinUntil(
             [&] {
               return socket_.state() == QAbstractSocket::ConnectedState ||
                      socket_.state() == QAbstractSocket::UnconnectedState;
             },
             timeoutMs) &&
         socket_.state() == QAbstractSocket::ConnectedState;
}

void WireClient::close() {
  if (socket_.state() != QAbstractSocket::UnconnectedState) {
    socket_.close();
    spinUntil([&] { return socket_.state() == QAbstractSocket::UnconnectedState; }, 2000);
  }
}

bool WireClient::isOpen() const { return socket_.state() == QAbstractSocket::ConnectedState; }

void WireClient::send(const pq::NetSocketMessage &m) { socket_.sendBinaryMessage(pq::encodeMessage(m)); }

std::optional<pq::NetSocketMessage> WireClient::request(const QString &action,
                                                        boost::json::value body,
                                                        std::optional<QString> code,
                                                        int timeoutMs) {
  pq::NetSocketMessage m;
  m.doAction = action;
  m.code = std::move(code);
  m.body = std::move(body);
  const qint64 id = nextId_++;
  m.clientRequestID = id;
  send(m);
  return waitFor([id](const pq::NetSocketMessage &r) { return r.clientRequestID == id; },
                 timeoutMs);
}

std::optional<pq::NetSocketMessage> WireClient::waitFor(
    const std::function<bool(const pq::NetSocketMessage &)> &match, int timeoutMs) {
  std::optional<pq::NetSocketMessage> out;
  spinUntil(
      [&] {
        for (auto it = inbox_.begin(); it != inbox_.end(); ++it) {
          if (match(*it)) {
            out = std::move(*it);
            inbox_.erase(it);
            return true;
          }
        }
        return false;
      },
      timeoutMs);
  return out;
}

std::optional<pq::NetSocketMessage> WireClient::waitForAction(const QString &action,
                                                              int timeoutMs) {
  return waitFor([&](const pq::NetSocketMessage &m) { return m.doAction == action; }, timeoutMs);
}

bool WireClient::waitClosed(int timeoutMs) {
  return spinUntil([&] { return socket_.state() == QAbstractSocket::UnconnectedState; },
                   timeoutMs);
}

bool SignedInSession::open(StandInProcess &server, const QString &phone) {
  auto text = [](const QString &t) { return boost::json::string(t.toStdString()); };
  if (!control.open(QUrl(server.url().toString() + QStringLiteral("/ws")), server.caPath()))
    return false;
  if (!control.request(QStringLiteral("GetImageCode"), text(QString()))) return false;
  const QString code = server.waitForCode(QStringLiteral("image"));
  auto login = control.request(QStringLiteral("Login"),
                               boost::json::object{{"UserPhone", text(phone)},
                                                   {"UserPass", text(server.demoPassword())},
                                                   {"ImageCode", text(code)},
                                                   {"ClientType", "app"},
                                                   {"Platform", "windows"}},
                               QString());
  if (!login || login->success != true) return false;
  const auto body = login->parsedBody().as_object();
  reloadToken = QString::fromStdString(std::string(body.at("reloadtoken").as_string()));
  sessionId = QString::fromStdString(std::string(body.at("sessionId").as_string()));
  if (!data.open(QUrl(server.url().toString() + QStringLiteral("/data")), server.caPath()))
    return false;
  if (!data.waitForAction(QStringLiteral("OpenSuccess"))) return false;
  auto auth = data.request(QStringLiteral("DataAuth"),
                           boost::json::object{{"token", body.at("reloadtoken")},
                                               {"sessionId", body.at("sessionId")}});
  return auth && auth->success == true;
}

FocusOutcome focusAndApply(SignedInSession &s, const QString &code, const QString &checkpoint,
                           const std::function<void(const pq::NetSocketMessage &)> &apply,
                           int timeoutMs) {
  FocusOutcome out;
  auto reply = s.control.request(QStringLiteral("FocusCode"),
                                 boost::json::string(checkpoint.toStdString()), code, timeoutMs);
  if (!reply || reply->success == false) return out;
  const auto body = reply->parsedBody();
  if (body.is_string()) {
    out.reply = QString::fromStdString(std::string(body.as_string()));
    return out;
  }
  out.reply = QString::fromStdString(std::string(body.as_object().at("syncId").as_string()));
  while (auto m = s.data.waitFor([](const auto &) { return true; }, timeoutMs)) {
    if (m->doAction == QLatin1String("SyncComplete")) {
      const boost::json::value sync = m->parsedBody();
      const auto *o = sync.if_object();
      out.completed = o && o->contains("syncId") &&
                      o->at("syncId") == boost::json::value(out.reply.toStdString());
      break;
    }
    out.actions << m->doAction;
    apply(*m);
  }
  return out;
}

}  // namespace pqtest
