#include "server/services/upload_service.h"

#include "server/net/multipart_form.h"
#include "server/services/content_common.h"
#include "server/store/account_store.h"
#include "wire/log.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>

namespace pqs {
namespace {

QByteArray randomHex(int bytes) {
  QByteArray raw(bytes, Qt::Uninitialized);
  QRandomGenerator::system()->generate(raw.begin(), raw.end());
  return raw.toHex();
}

// Refusals in the object store's own form.
HttpResponse storeError(int status, const char *code, const char *message) {
  HttpResponse r;
  r.status = status;
  r.contentType = "application/xml";
  r.body = QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Error>\n  <Code>") + code +
           "</Code>\n  <Message>" + message + "</Message>\n</Error>\n";
  return r;
}

bool constantTimeEqual(const QByteArray &a, const QByteArray &b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (qsizetype i = 0; i < a.size(); ++i) diff |= uchar(a[i] ^ b[i]);
  return diff == 0;
}

// The type the bytes have, whatever the name says; what is no picture is
// served as bytes to save, never as something to render.
QByteArray contentTypeOf(const QByteArray &format) {
  if (format.isEmpty()) return "application/octet-stream";
  if (format == "jpg") return "image/jpeg";
  return "image/" + format;
}

// The account whose folder ("uploads/<person id>/…") a key names; 0 when none.
qint64 ownerOfKey(const QString &key) {
  const QStringList parts = key.split(QLatin1Char('/'));
  bool ok = false;
  const qint64 id = parts.size() > 2 ? parts[1].toLongLong(&ok) : 0;
  return ok && id > 0 ? id : 0;
}

QString extensionOf(const QByteArray &format) {
  return format == "jpeg" ? QStringLiteral("jpg") : QString::fromLatin1(format);
}

}  // namespace

UploadService::UploadService(ChannelServer &server, HttpServer &media, const AccountStore &accounts,
                             const QString &dataDir, QByteArray secret, QObject *parent)
    : QObject(parent),
      _media(media),
      _accounts(accounts),
      _dataDir(dataDir),
      _secret(std::move(secret)) {
  server.handle(ClientConnection::Kind::Control, QStringLiteral("GetOssUploadPolicy"),
                [this](ClientConnection &c, const auto &m) { _getPolicy(c, m); });
  media.route(
      "/oss", [this](const HttpRequest &r) { return _upload(r); },
      kMaxPictureBytes + kMaxFormBytes);
  media.route("/uploads/", [this](const HttpRequest &r) { return _serve(r); });
}

QString UploadService::secretPath(const QString &dataDir) {
  return dataDir + QStringLiteral("/upload-policy.key");
}

QString UploadService::uploadRoot(const QString &dataDir) {
  return dataDir + QStringLiteral("/uploads");
}

bool UploadService::loadSecret(const QString &dataDir, QByteArray *secret, QString *error) {
  QFile file(secretPath(dataDir));
  if (!file.exists()) {
    // Owner-only before a byte of the secret is written.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) ||
        !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner) ||
        file.write(randomHex(32)) != 64) {
      *error = QStringLiteral("cannot create %1").arg(file.fileName());
      return false;
    }
    file.close();
  }
  if (!file.open(QIODevice::ReadOnly)) {
    *error = QStringLiteral("cannot read %1").arg(file.fileName());
    return false;
  }
  *secret = file.readAll().trimmed();
  if (secret->size() < 32) {
    *error = QStringLiteral("%1 is too short").arg(file.fileName());
    return false;
  }
  if (!QDir().mkpath(uploadRoot(dataDir))) {
    *error = QStringLiteral("cannot create %1").arg(uploadRoot(dataDir));
    return false;
  }
  return true;
}

QByteArray UploadService::sign(const QByteArray &secret, const QByteArray &policyBase64) {
  return QMessageAuthenticationCode::hash(policyBase64, secret, QCryptographicHash::Sha1)
      .toBase64();
}

bool UploadService::isSafeKey(const QString &key) {
  static const QRegularExpression shape(
      QStringLiteral("^uploads/([A-Za-z0-9_-]+/)*[A-Za-z0-9_-]+\\.(png|jpg|jpeg|gif|webp|bmp)$"),
      QRegularExpression::CaseInsensitiveOption);
  return key.size() <= 300 && shape.match(key).hasMatch();
}

QByteArray UploadService::pictureFormat(const QByteArray &bytes) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  if (!reader.canRead()) return {};
  const QByteArray format = reader.format().toLower();
  static const QList<QByteArray> pictures{"png", "jpeg", "jpg", "gif", "webp", "bmp"};
  return pictures.contains(format) ? format : QByteArray();
}

QString UploadService::pictureProblem(const QByteArray &bytes) {
  if (pictureFormat(bytes).isEmpty()) return QStringLiteral("not a picture");
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  const QSize size = QImageReader(&buffer).size();
  if (!size.isValid() || size.isEmpty()) return QStringLiteral("the picture's size is unreadable");
  if (size.width() > kMaxPictureSide || size.height() > kMaxPictureSide ||
      qint64(size.width()) * size.height() > kMaxPicturePixels)
    return QStringLiteral("the picture is too large (%1 x %2)")
        .arg(size.width())
        .arg(size.height());
  return {};
}

std::optional<QString> UploadService::storePicture(const QString &dataDir, const QString &folder,
                                                   const QByteArray &bytes, QString *error) {
  if (const QString problem = pictureProblem(bytes); !problem.isEmpty()) {
    *error = problem;
    return std::nullopt;
  }
  const QByteArray format = pictureFormat(bytes);
  const QString key = QStringLiteral("uploads/%1/%2.%3")
                          .arg(folder, QString::fromLatin1(randomHex(8)), extensionOf(format));
  if (!isSafeKey(key)) {
    *error = QStringLiteral("bad folder name");
    return std::nullopt;
  }
  const QString path = dataDir + QLatin1Char('/') + key;
  QDir().mkpath(QFileInfo(path).absolutePath());
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
    *error = QStringLiteral("cannot write %1").arg(path);
    return std::nullopt;
  }
  return key;
}

QString UploadService::_filePathOf(const QString &key) const {
  if (!isSafeKey(key)) return {};
  // The key's shape already keeps it inside; the resolved path must agree.
  const QString root = QDir(uploadRoot(_dataDir)).absolutePath();
  const QString path = QDir::cleanPath(QDir(_dataDir).absoluteFilePath(key));
  return path.startsWith(root + QLatin1Char('/')) ? path : QString();
}

void UploadService::_getPolicy(ClientConnection &c, const pq::NetSocketMessage &m) {
  if (!requireSignedIn(c, m)) return;
  const QDateTime now = QDateTime::currentDateTimeUtc();
  const QString dir = QStringLiteral("uploads/%1/").arg(c.personId);
  const QString key =
      dir + now.toString(QStringLiteral("yyyyMMdd-")) + QString::fromLatin1(randomHex(8));
  boost::json::object policy;
  policy["expiration"] = jsonText(now.addSecs(kPolicySeconds).toString(Qt::ISODateWithMs));
  policy["conditions"] = boost::json::array{
      boost::json::array{"content-length-range", 1, kMaxPictureBytes},
      boost::json::array{"starts-with", "$key", jsonText(dir)},
  };
  const QByteArray policyBase64 =
      QByteArray::fromStdString(boost::json::serialize(policy)).toBase64();
  boost::json::object body;
  body["accessKeyId"] = kAccessKeyId;
  body["policy"] = policyBase64.toStdString();
  body["signature"] = sign(_secret, policyBase64).toStdString();
  body["dir"] = jsonText(dir);
  body["key"] = jsonText(key);
  body["host"] = jsonText(_media.baseUrl() + QStringLiteral("/oss"));
  body["expire"] = now.addSecs(kPolicySeconds).toSecsSinceEpoch();
  c.reply(m, std::move(body));
}

HttpResponse UploadService::_upload(const HttpRequest &r) const {
  if (r.path != "/oss" && r.path != "/oss/") return HttpResponse::text(404, {});
  if (r.method != "POST") return storeError(405, "MethodNotAllowed", "Use a POST form upload.");
  const auto parts = parseMultipartForm(r.header("content-type"), r.body);
  if (!parts) return storeError(400, "InvalidArgument", "The body is not a multipart form.");
  QHash<QByteArray, const FormPart *> field;
  for (const FormPart &p : *parts)
    if (!field.contains(p.name)) field.insert(p.name, &p);
  for (const char *required : {"key", "OSSAccessKeyId", "policy", "signature", "file"})
    if (!field.contains(required))
      return storeError(400, "InvalidArgument", "A required form field is missing.");

  if (field["OSSAccessKeyId"]->data != kAccessKeyId)
    return storeError(403, "InvalidAccessKeyId", "The access key id does not exist.");
  const QByteArray policyBase64 = field["policy"]->data.trimmed();
  if (!constantTimeEqual(sign(_secret, policyBase64), field["signature"]->data.trimmed()))
    return storeError(403, "SignatureDoesNotMatch",
                      "The request signature we calculated does not match the signature you "
                      "provided.");

  // The policy is ours (signed), so its conditions are the rules.
  boost::system::error_code ec;
  const boost::json::value policy =
      boost::json::parse(QByteArray::fromBase64(policyBase64).toStdString(), ec);
  const auto *policyObject = policy.if_object();
  if (ec || !policyObject) return storeError(400, "InvalidPolicyDocument", "Invalid Policy.");
  const QDateTime expiration =
      QDateTime::fromString(fieldRawText(*policyObject, "expiration"), Qt::ISODateWithMs);
  if (!expiration.isValid() || expiration <= QDateTime::currentDateTimeUtc())
    return storeError(403, "AccessDenied", "Invalid according to Policy: Policy expired.");

  const QString key = QString::fromUtf8(field["key"]->data);
  const QByteArray &bytes = field["file"]->data;
  const auto *conditions = policyObject->if_contains("conditions");
  if (!conditions || !conditions->is_array())
    return storeError(400, "InvalidPolicyDocument", "Invalid Policy.");
  bool keyRestricted = false;
  for (const auto &condition : conditions->get_array()) {
    const auto *c = condition.if_array();
    if (!c || c->size() != 3 || !(*c)[0].is_string())
      return storeError(400, "InvalidPolicyDocument", "Invalid Policy.");
    const std::string_view op = (*c)[0].get_string();
    if (op == "starts-with" && (*c)[1] == "$key" && (*c)[2].is_string()) {
      keyRestricted = true;
      const auto &prefix = (*c)[2].get_string();
      if (!key.startsWith(QString::fromUtf8(prefix.data(), qsizetype(prefix.size()))))
        return storeError(403, "AccessDenied",
                          "Invalid according to Policy: Policy Condition failed: "
                          "[\"starts-with\", \"$key\"]");
    } else if (op == "content-length-range" && (*c)[1].is_int64() && (*c)[2].is_int64()) {
      if (bytes.size() < (*c)[1].get_int64())
        return storeError(400, "EntityTooSmall", "Your proposed upload is smaller than allowed.");
      if (bytes.size() > (*c)[2].get_int64())
        return storeError(400, "EntityTooLarge", "Your proposed upload exceeds the maximum.");
    } else {
      return storeError(400, "InvalidPolicyDocument", "Invalid Policy.");
    }
  }
  if (!keyRestricted) return storeError(403, "AccessDenied", "The policy names no key prefix.");
  // Policies outlive nothing: an account deleted since has no folder to fill.
  if (!_accounts.findById(ownerOfKey(key)))
    return storeError(403, "AccessDenied", "The account of this policy no longer exists.");
  const QString path = _filePathOf(key);
  if (path.isEmpty()) return storeError(400, "InvalidObjectName", "The object name is not valid.");

  const QByteArray declared = field["file"]->contentType;
  const bool declaredOk =
      declared.isEmpty() || declared.startsWith("image/") || declared == "application/octet-stream";
  if (!declaredOk || pictureFormat(bytes).isEmpty())
    return storeError(400, "InvalidArgument", "Only pictures may be uploaded.");
  if (const QString problem = pictureProblem(bytes); !problem.isEmpty()) {
    pq::logLine(QStringLiteral("[server] picture refused: %1").arg(problem));
    return storeError(400, "InvalidArgument",
                      "The picture's declared size is unreadable or too large.");
  }

  QDir().mkpath(QFileInfo(path).absolutePath());
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
    return storeError(500, "InternalError", "The picture could not be stored.");
  pq::logLine(QStringLiteral("[server] picture stored: %1 (%2 bytes)").arg(key).arg(bytes.size()));

  const QByteArray status = field.contains("success_action_status")
                                ? field["success_action_status"]->data.trimmed()
                                : QByteArray();
  HttpResponse ok;
  ok.status = status == "200" ? 200 : status == "201" ? 201 : 204;
  ok.contentType = "application/xml";
  if (ok.status == 201)
    ok.body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PostResponse><Key>" + key.toUtf8() +
              "</Key></PostResponse>\n";
  return ok;
}

HttpResponse UploadService::_serve(const HttpRequest &r) const {
  if (r.method != "GET" && r.method != "HEAD") return HttpResponse::text(405, {});
  const QString path = _filePathOf(QString::fromUtf8(r.path.mid(1)));
  QFile file(path);
  if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
    return storeError(404, "NoSuchKey", "The specified key does not exist.");
  const QByteArray bytes = file.readAll();
  HttpResponse response;
  response.contentType = contentTypeOf(pictureFormat(bytes));
  response.headers.append({QByteArray("X-Content-Type-Options"), QByteArray("nosniff")});
  if (r.method != "HEAD") response.body = bytes;
  return response;
}

}  // namespace pqs
