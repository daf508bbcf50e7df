/*
 * Signs the demo account in through the same two steps a client takes: request an image code, then
 * send the login with it. The code's value is read from the server process, not from the picture.
 * signIn and newClientSignInMs both build on demoLogin; one returns the session's tokens, the
 * other the time taken.
 */
#include "demo_sign_in.h"

#include <QElapsedTimer>

namespace servertest {
namespace {

boost::json::string js(const QString &s) {
  return boost::json::string(s.toStdString());
}

}  // namespace

std::optional<pq::NetSocketMessage> demoLogin(pqtest::StandInProcess &server, pqtest::WireClient &c,
                                              const boost::json::string &password,
                                              bool imageCodeRight, int timeoutMs) {
  // The code must be requested first, even for a deliberately wrong login, so that there is an
  // issued code for "ZZZZ" to differ from.
  if (!c.request(QStringLiteral("GetImageCode"), boost::json::string(), std::nullopt, timeoutMs))
    return std::nullopt;
  const QString code = server.waitForCode(QStringLiteral("image"));
  return c.request(
      QStringLiteral("Login"),
      boost::json::object{{"UserPhone", "13800000000"},
                          {"UserPass", password},
                          {"ImageCode", js(imageCodeRight ? code : QStringLiteral("ZZZZ"))},
                          {"ClientType", "app"},
                          {"Platform", "windows"}},
      QString(), timeoutMs);
}

std::optional<std::pair<QString, QString>> signIn(pqtest::StandInProcess &server,
                                                  pqtest::WireClient &control) {
  auto login = demoLogin(server, control, js(server.demoPassword()));
  // No reply and a refused login both come back as nullopt.
  if (!login || login->success != true) return std::nullopt;
  const auto body = login->parsedBody().as_object();
  return std::pair{QString::fromStdString(std::string(body.at("reloadtoken").as_string())),
                   QString::fromStdString(std::string(body.at("sessionId").as_string()))};
}

// The limit applies to each step, not to the total: connecting, the code request and the login may
// each take up to timeoutMs.
qint64 newClientSignInMs(pqtest::StandInProcess &server, int timeoutMs) {
  QElapsedTimer t;
  t.start();
  pqtest::WireClient c;
  if (!c.open(QUrl(server.url().toString() + QStringLiteral("/ws")), server.caPath(), timeoutMs))
    return -1;
  auto reply = demoLogin(server, c, js(server.demoPassword()), true, timeoutMs);
  return reply && reply->success == true ? t.elapsed() : -1;
}

}  // namespace servertest
