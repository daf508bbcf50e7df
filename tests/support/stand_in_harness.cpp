#include "support/stand_in_harness.h"

#include "wire/packet_codec.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QSslCertificate>
#include <QTimer>

#include <gtest/gtest.h>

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
    if (deadline.hasExpired()) {
      // A busy machine may have kept this process off the CPU for most of the
      // wait: what is already due still gets its turn before giving up.
      QCoreApplication::processEvents();
      return done();
    }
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
    : _extraArgs(std::move(extraArgs)), _dataDir(std::move(dataDir)) {
  if (_dataDir.isEmpty()) {
    _tempDir = std::make_unique<QTemporaryDir>();
    _dataDir = _tempDir->path();
  }
}

StandInProcess::~StandInProcess() {
  stop();
}

void StandInProcess::readOutput() {
  while (_process.canReadLine()) _lines << QString::fromUtf8(_process.readLine()).trimmed();
  _stderr += QString::fromUtf8(_process.readAllStandardError());
}

namespace {

// With PELLOQ_STAND_IN_TEST_LIST set, each test that starts a stand-in adds
// its name to that file, so that the suite's runner can run exactly those
// tests again at another market hour.
void recordStandInTest() {
  const QByteArray list = qgetenv("PELLOQ_STAND_IN_TEST_LIST");
  const auto *test = ::testing::UnitTest::GetInstance()->current_test_info();
  if (list.isEmpty() || !test) return;
  QFile f(QString::fromLocal8Bit(list));
  if (!f.open(QIODevice::Append | QIODevice::Text)) return;
  f.write(QByteArray(test->test_suite_name()) + '.' + test->name() + '\n');
}

}  // namespace

bool StandInProcess::start(int timeoutMs) {
  recordStandInTest();
  QStringList clock;
  if (!_extraArgs.contains(QLatin1String("--market-time")) &&
      !_extraArgs.contains(QLatin1String("--speed")))
    clock = {QStringLiteral("--market-time"), QString::fromLatin1(kFrozenMarketTime),
             QStringLiteral("--speed"), QStringLiteral("0.000001")};
  _process.setProgram(QStringLiteral(PELLOQ_SERVER_BINARY));
  _process.setArguments(QStringList{QStringLiteral("--port"), QStringLiteral("0"),
                                    QStringLiteral("--quote-port"), QStringLiteral("0"),
                                    QStringLiteral("--media-port"), QStringLiteral("0"),
                                    QStringLiteral("--data-dir"), _dataDir,
                                    QStringLiteral("--demo-password"), demoPassword()} +
                        clock + _extraArgs);
  _process.start();
  if (!_process.waitForStarted(timeoutMs)) return false;
  const bool ok = spinUntil(
      [&] {
        readOutput();
        for (const auto &l : _lines)
          if (l.startsWith(QLatin1String("pelloq-server media "))) return true;
        return _process.state() == QProcess::NotRunning;
      },
      timeoutMs);
  for (const auto &l : _lines) {
    if (l.startsWith(QLatin1String("pelloq-server listening ")))
      _url = QUrl(l.mid(int(strlen("pelloq-server listening "))));
    else if (l.startsWith(QLatin1String("pelloq-server ca ")))
      _caPath = l.mid(int(strlen("pelloq-server ca ")));
    else if (l.startsWith(QLatin1String("pelloq-server quotes ")))
      _quoteUrl = l.mid(int(strlen("pelloq-server quotes ")));
    else if (l.startsWith(QLatin1String("pelloq-server media ")))
      _mediaUrl = l.mid(int(strlen("pelloq-server media ")));
  }
  return ok && _process.state() == QProcess::Running && _url.isValid() && !_caPath.isEmpty();
}

int StandInProcess::stop(int timeoutMs) {
  if (_process.state() == QProcess::NotRunning) return _process.exitCode();
  ::kill(pid_t(_process.processId()), SIGTERM);
  if (!_process.waitForFinished(timeoutMs)) {
    _process.kill();
    _process.waitForFinished(2000);
    return -1;
  }
  readOutput();
  return _process.exitStatus() == QProcess::NormalExit ? _process.exitCode() : -1;
}

bool StandInProcess::waitForLog(const QString &text, int times, int timeoutMs) {
  return spinUntil(
      [&] {
        readOutput();
        return _stderr.count(text) >= times;
      },
      timeoutMs);
}

qint64 StandInProcess::residentKb() const {
  QFile status(QStringLiteral("/proc/%1/status").arg(_process.processId()));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray &line : status.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
  return 0;
}

QString StandInProcess::waitForCode(const QString &kind, int timeoutMs) {
  const QString prefix = QStringLiteral("pelloq-server code kind=%1 ").arg(kind);
  QString found;
  spinUntil(
      [&] {
        readOutput();
        int seen = 0;
        for (const auto &l : _lines) {
          if (!l.startsWith(prefix)) continue;
          if (seen++ < _codesRead[kind]) continue;
          found = l.section(QStringLiteral("code="), -1);
          return true;
        }
        return false;
      },
      timeoutMs);
  if (!found.isEmpty()) ++_codesRead[kind];
  return found;
}

WireClient::WireClient() {
  QObject::connect(&_socket, &QWebSocket::binaryMessageReceived, [this](const QByteArray &f) {
    for (auto &m : _accumulator.feed(f)) _inbox.push_back(std::move(m));
  });
  QObject::connect(&_socket, &QWebSocket::disconnected,
                   [this] { _closeCode = int(_socket.closeCode()); });
}

WireClient::~WireClient() {
  close();
}

bool WireClient::open(const QUrl &url, const QString &caPath, int timeoutMs) {
  _socket.setSslConfiguration(trustingConfiguration(caPath));
  _socket.open(url);
  return spinUntil(
             [&] {
               return _socket.state() == QAbstractSocket::ConnectedState ||
                      _socket.state() == QAbstractSocket::UnconnectedState;
             },
             timeoutMs) &&
         _socket.state() == QAbstractSocket::ConnectedState;
}

void WireClient::close() {
  if (_socket.state() != QAbstractSocket::UnconnectedState) {
    _socket.close();
    spinUntil([&] { return _socket.state() == QAbstractSocket::UnconnectedState; }, 2000);
  }
}

bool WireClient::isOpen() const {
  return _socket.state() == QAbstractSocket::ConnectedState;
}

void WireClient::send(const pq::NetSocketMessage &m) {
  _socket.sendBinaryMessage(pq::encodeMessage(m));
}

std::optional<pq::NetSocketMessage> WireClient::request(const QString &action,
                                                        boost::json::value body,
                                                        std::optional<QString> code,
                                                        int timeoutMs) {
  pq::NetSocketMessage m;
  m.doAction = action;
  m.code = std::move(code);
  m.body = std::move(body);
  const qint64 id = _nextId++;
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
        for (auto it = _inbox.begin(); it != _inbox.end(); ++it) {
          if (match(*it)) {
            out = std::move(*it);
            _inbox.erase(it);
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
  return spinUntil([&] { return _socket.state() == QAbstractSocket::UnconnectedState; }, timeoutMs);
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
  auto auth = data.request(
      QStringLiteral("DataAuth"),
      boost::json::object{{"token", body.at("reloadtoken")}, {"sessionId", body.at("sessionId")}});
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

FocusOutcome focusWhenLoaded(SignedInSession &s, const QString &code, const QString &checkpoint,
                             const std::function<void(const pq::NetSocketMessage &)> &apply,
                             int *loading, int timeoutMs, int pauseMs) {
  FocusOutcome out;
  int count = 0;
  spinUntil(
      [&] {
        out = focusAndApply(s, code, checkpoint, apply);
        if (out.reply != QStringLiteral("正在加载")) return true;
        ++count;
        spinUntil([] { return false; }, pauseMs);
        return false;
      },
      timeoutMs);
  if (loading) *loading = count;
  return out;
}

}  // namespace pqtest
