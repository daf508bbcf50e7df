#pragma once

// Shared pieces of the content and operator suites: a signed-in demo session
// on its own stand-in, JSON helpers, the admin subcommand and HTTPS calls to
// the media server.
#include "support/stand_in_harness.h"
#include "support/test_support.h"

#include <QByteArray>
#include <QColor>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <boost/json.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace contenttest {

inline boost::json::string js(const QString &s) {
  return boost::json::string(s.toStdString());
}

// A JSON text holding the object, as the client sends many bodies.
inline boost::json::string jsonText(const boost::json::object &o) {
  return boost::json::string(boost::json::serialize(o));
}

inline QString text(const boost::json::value &v) {
  return v.is_string() ? QString::fromUtf8(v.get_string().c_str()) : QString();
}

struct AdminRun {
  int exitCode = -1;
  QString out;
  QString err;
};

inline AdminRun runAdmin(const QStringList &args) {
  QProcess p;
  p.start(QStringLiteral(PELLOQ_SERVER_BINARY), QStringList{QStringLiteral("admin")} + args);
  AdminRun run;
  if (!p.waitForFinished(20000)) return run;
  run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  run.out = QString::fromUtf8(p.readAllStandardOutput());
  run.err = QString::fromUtf8(p.readAllStandardError());
  return run;
}

struct HttpResult {
  int status = 0;
  QByteArray body;
  QByteArray contentType;
  QByteArray noSniff;  // the X-Content-Type-Options header
};

// GET when `body` is empty and no content type is given, else POST.
HttpResult https(const QString &url, const QString &caPath, const QByteArray &body = {},
                 const QByteArray &contentType = {});

// A request that must be refused with exactly `message`.
struct Refusal {
  const char *action;
  boost::json::value body;
  const char *message;
};
void expectRefusals(pqtest::WireClient &c, const std::vector<Refusal> &cases);

// The object store's upload form, in the order the client sends it.
struct Form {
  QString key;
  QByteArray accessKeyId;
  QByteArray policy;
  QByteArray signature;
  QByteArray file;
  QByteArray fileType = "image/png";
};
inline const QByteArray kBoundary = "----pelloqTestBoundary7MA4YWxk";
QByteArray encode(const Form &f);

// Uploads a small picture under a fresh policy; its object key, or empty.
QString uploadPicture(pqtest::SignedInSession &s, const QString &caPath);

// A fresh stand-in with the demo account signed in on control and data.
class SignedInServer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    _server = new pqtest::StandInProcess();
    ASSERT_TRUE(_server->start()) << qPrintable(_server->stderrText());
  }
  static void TearDownTestSuite() {
    delete _server;
    _server = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(_session.open(*_server)); }

  std::optional<pq::NetSocketMessage> request(const QString &action, boost::json::value body,
                                              std::optional<QString> code = std::nullopt) {
    return _session.control.request(action, std::move(body), std::move(code));
  }

  static pqtest::StandInProcess *_server;
  pqtest::SignedInSession _session;
};

}  // namespace contenttest
