/*
 * Sends a picture's bytes to the object store as a multipart form post and gives back the path it
 * is stored under. Control runs in one line: fetch the policy, check its address, build the form,
 * post it, wait, then turn the outcome into a path or an error. The coroutine is suspended twice,
 * and the uploader may be destroyed during either wait, so each is followed by a check before
 * members are used again. Failures found here go through fail(), which gives them a common prefix,
 * while errors thrown by the policy source pass through untouched.
 */
#include "data/upload/oss_upload.h"

#include "core/client_settings.h"
#include "data/api/api_service.h"
#include "data/socket/user_facing_error.h"
#include "data/upload/http_exchange.h"
#include "data/util/tls_trust.h"
#include "wire/log.h"

#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QXmlStreamReader>

namespace pq {
namespace {

const QString kFailure = QStringLiteral("OSS上传失败: ");

// Being noreturn lets policyText and the upload end on a failing branch without a dummy return
// value.
[[noreturn]] void fail(const QString &why) {
  throw UserFacingError(kFailure + why);
}

// Throws for a missing key, a value that is not a string and an empty string alike, so no form
// field is sent blank. The message names the key.
QString policyText(const boost::json::object &policy, const char *key) {
  const auto *v = policy.if_contains(key);
  if (!v || !v->is_string() || v->get_string().empty())
    fail(QStringLiteral("上传策略缺少 %1").arg(QLatin1String(key)));
  return QString::fromUtf8(v->get_string().data(), qsizetype(v->get_string().size()));
}

// Compares exactly, so it relies on the lower-cased form objectKeyExtension gives: "photo.JPG"
// arrives as ".jpg" and yields image/jpeg. A name without a usable extension arrives as ".png" and
// is sent as image/png.
QByteArray contentTypeFor(const QString &extension) {
  if (extension == QLatin1String(".png")) return "image/png";
  if (extension == QLatin1String(".jpg") || extension == QLatin1String(".jpeg"))
    return "image/jpeg";
  if (extension == QLatin1String(".gif")) return "image/gif";
  if (extension == QLatin1String(".webp")) return "image/webp";
  if (extension == QLatin1String(".bmp")) return "image/bmp";
  return "application/octet-stream";
}

// The name as a quoted header parameter: quotes, backslashes and control
// characters could end the header or start another one.
QByteArray headerSafeName(const QString &name) {
  // Each unwanted character becomes one underscore, so a"b.png is sent as a_b.png. Other
  // characters, including non-ASCII ones, stay and go out as UTF-8.
  QString safe;
  for (const QChar c : name)
    safe += (c == QLatin1Char('"') || c == QLatin1Char('\\') || c.unicode() < 0x20 ||
             c.unicode() == 0x7f)
                ? QLatin1Char('_')
                : c;
  return safe.isEmpty() ? QByteArray("picture") : safe.toUtf8();
}

void addField(QHttpMultiPart *form, const char *name, const QByteArray &value) {
  QHttpPart part;
  part.setHeader(QNetworkRequest::ContentDispositionHeader,
                 QByteArray("form-data; name=\"") + name + '"');
  part.setBody(value);
  form->append(part);
}

// An object store refusal is an XML document; its message reads better than
// the markup (which may also echo the policy back).
QString refusalText(const QByteArray &body) {
  QXmlStreamReader xml(body);
  QString code, message;
  // Collects Code and Message wherever they stand in the document. Code "AccessDenied" with
  // Message "Expired" reads "Expired (AccessDenied)".
  while (!xml.atEnd()) {
    if (xml.readNext() != QXmlStreamReader::StartElement) continue;
    if (xml.name() == QLatin1String("Code"))
      code = xml.readElementText().trimmed();
    else if (xml.name() == QLatin1String("Message"))
      message = xml.readElementText().trimmed();
  }
  // A body that is not well-formed XML, or has no message, is shown as it came, so a plain-text
  // refusal is still readable.
  if (!xml.hasError() && !message.isEmpty())
    return code.isEmpty() ? message : message + QStringLiteral(" (") + code + QLatin1Char(')');
  return QString::fromUtf8(body).trimmed();
}

}  // namespace

QString objectKeyExtension(const QString &fileName) {
  // \z ties the match to the very end of the name: "a.tar.GZ" gives ".gz", while "a.jpeg2000" has
  // eight characters after the dot and falls back to ".png".
  static const QRegularExpression shape(QStringLiteral("\\.([A-Za-z0-9]{1,5})\\z"));
  const auto match = shape.match(fileName);
  return match.hasMatch() ? QLatin1Char('.') + match.captured(1).toLower() : QStringLiteral(".png");
}

OssUploader::OssUploader(PolicySource policy, OssUploadOptions options, QObject *parent)
    : QObject(parent),
      _policy(std::move(policy)),
      _options(std::move(options)),
      _network(new QNetworkAccessManager(this)) {}

// The lambda holds a reference, so the ApiService must outlive this uploader.
OssUploader::OssUploader(ApiService &api, OssUploadOptions options, QObject *parent)
    : OssUploader([&api] { return api.getOssUploadPolicy(); }, std::move(options), parent) {}

QCoro::Task<QString> OssUploader::uploadImageToOss(QByteArray bytes, QString fileName) {
  // Turns null if the uploader is destroyed while the coroutine is suspended; the arguments are
  // taken by value and live on in the coroutine frame.
  QPointer<OssUploader> self(this);
  auto fetched = _policy();
  const boost::json::object policy = co_await fetched;
  if (!self) fail(QStringLiteral("已取消"));

  const QUrl host(policyText(policy, "host"));
  // Checked before the form is built, so the picture and the policy's signature never leave over
  // plain http.
  if (host.scheme() != QLatin1String("https") || host.host().isEmpty())
    fail(QStringLiteral("上传地址不安全，仅支持 https"));
  const QString extension = objectKeyExtension(fileName);
  const QString key = policyText(policy, "key") + extension;

  auto *form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
  addField(form, "key", key.toUtf8());
  addField(form, "OSSAccessKeyId", policyText(policy, "accessKeyId").toUtf8());
  addField(form, "policy", policyText(policy, "policy").toUtf8());
  addField(form, "signature", policyText(policy, "signature").toUtf8());
  // Asks the store to answer a success with 200, its default being 204; the status check after the
  // wait depends on it.
  addField(form, "success_action_status", "200");
  QHttpPart file;
  file.setHeader(
      QNetworkRequest::ContentDispositionHeader,
      QByteArray("form-data; name=\"file\"; filename=\"") + headerSafeName(fileName) + '"');
  file.setHeader(QNetworkRequest::ContentTypeHeader, contentTypeFor(extension));
  file.setBody(bytes);
  // The file part goes last because the store ignores form fields that follow it.
  form->append(file);

  QNetworkRequest request(host);
  request.setSslConfiguration(
      trustedSslConfiguration(_options.caFile.value_or(clientSettings().caFile)));
  // A form post is answered where it was sent, never somewhere it is sent on to.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::ManualRedirectPolicy);
  QNetworkReply *reply = _network->post(request, form);
  // post() does not take ownership of the form, which must stay alive while the body is being
  // sent. As the reply's child it goes when the reply is deleted.
  form->setParent(reply);

  auto exchange = finishHttpExchange(reply, _options.sendTimeout, _options.receiveTimeout);
  const HttpOutcome out = co_await exchange;
  if (!self) fail(QStringLiteral("已取消"));
  if (out.ok()) {
    // With redirects left manual, a 302 arrives without a network error and ends here as "HTTP
    // 302".
    if (out.status != 200) fail(QStringLiteral("HTTP %1").arg(out.status));
    logLine(QStringLiteral("[oss_upload] 上传成功: /") + key);
    co_return QLatin1Char('/') + key;
  }
  // Tested before the body and the error string, because a time-out aborts the exchange and would
  // otherwise be reported as a mere cancellation.
  if (out.timedOut) fail(QStringLiteral("上传超时"));
  if (!out.body.isEmpty()) fail(refusalText(out.body));
  fail(out.errorString.isEmpty() ? QStringLiteral("网络错误") : out.errorString);
}

}  // namespace pq
