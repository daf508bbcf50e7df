#include "content_helpers.h"

#include <QBuffer>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace contenttest {

pqtest::StandInProcess *SignedInServer::_server = nullptr;

HttpResult https(const QString &url, const QString &caPath, const QByteArray &body,
                 const QByteArray &contentType) {
  QNetworkAccessManager manager;
  QNetworkRequest request{QUrl(url)};
  request.setSslConfiguration(pqtest::trustingConfiguration(caPath));
  QNetworkReply *reply = nullptr;
  if (body.isEmpty() && contentType.isEmpty()) {
    reply = manager.get(request);
  } else {
    request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    reply = manager.post(request, body);
  }
  // When no response has come within 15 seconds the status attribute is missing and toInt makes it
  // 0, so a caller's check for 200 fails.
  pqtest::spinUntil([&] { return reply->isFinished(); }, 15000);
  HttpResult result;
  result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  result.body = reply->readAll();
  result.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
  result.noSniff = reply->rawHeader("X-Content-Type-Options");
  reply->deleteLater();
  return result;
}

void expectRefusals(pqtest::WireClient &c, const std::vector<Refusal> &cases) {
  for (const Refusal &r : cases) {
    const auto reply = c.request(QString::fromLatin1(r.action), r.body);
    // A missing reply ends this function and skips the later cases, but the calling test runs on;
    // a wrong answer is recorded and the loop continues.
    ASSERT_TRUE(reply) << r.action;
    EXPECT_EQ(reply->success, false) << r.action << ' ' << boost::json::serialize(r.body);
    EXPECT_EQ(reply->bodyString(), QString::fromUtf8(r.message)) << r.action;
  }
}

QByteArray encode(const Form &f) {
  QByteArray out;
  auto field = [&](const QByteArray &name, const QByteArray &value) {
    // kBoundary itself starts with four dashes, so each delimiter line starts with six.
    out += "--" + kBoundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" +
           value + "\r\n";
  };
  field("key", f.key.toUtf8());
  field("OSSAccessKeyId", f.accessKeyId);
  field("policy", f.policy);
  field("signature", f.signature);
  // uploadPicture takes only 200 as stored, so the form asks for that status.
  field("success_action_status", "200");
  out += "--" + kBoundary +
         "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a.png\"\r\nContent-Type: " +
         f.fileType + "\r\n\r\n" + f.file + "\r\n--" + kBoundary + "--\r\n";
  return out;
}

QString uploadPicture(pqtest::SignedInSession &s, const QString &caPath) {
  auto reply = s.control.request(QStringLiteral("GetOssUploadPolicy"), nullptr);
  if (!reply || reply->success == false) return {};
  const boost::json::object p = reply->parsedBody().as_object();
  Form f;
  f.key = text(p.at("key")) + QStringLiteral(".png");
  f.accessKeyId = text(p.at("accessKeyId")).toUtf8();
  f.policy = text(p.at("policy")).toUtf8();
  f.signature = text(p.at("signature")).toUtf8();
  f.file = pqtest::pngBytes(Qt::blue);
  const auto stored =
      https(text(p.at("host")), caPath, encode(f), "multipart/form-data; boundary=" + kBoundary);
  return stored.status == 200 ? f.key : QString();
}

}  // namespace contenttest
