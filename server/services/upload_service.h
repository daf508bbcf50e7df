#pragma once

#include "server/net/channel_server.h"
#include "server/net/http_server.h"

#include <QObject>

#include <optional>

namespace pqs {

class AccountStore;

// Picture uploads in the object store's manner: "GetOssUploadPolicy" issues
// a short-lived policy signed with this data directory's own secret; the
// media server takes the form upload at "/oss" under that policy and serves
// the stored pictures back at "/" + object key.
class UploadService : public QObject {
  Q_OBJECT
 public:
  UploadService(ChannelServer &server, HttpServer &media, const AccountStore &accounts,
                const QString &dataDir, QByteArray secret, QObject *parent = nullptr);

  // The signing secret, made at first start in an owner-only file; also
  // makes the upload folder.
  static bool loadSecret(const QString &dataDir, QByteArray *secret, QString *error);

  static constexpr qint64 kMaxPictureBytes = 10 * 1024 * 1024;
  static constexpr qint64 kMaxFormBytes = 64 * 1024;  // the form's other fields and delimiters
  static constexpr int kPolicySeconds = 600;
  static constexpr const char *kAccessKeyId = "PelloqStandIn";

  static QString secretPath(const QString &dataDir);
  static QString uploadRoot(const QString &dataDir);
  // Base64 HMAC-SHA1 of the base64 policy text, as the object store signs.
  static QByteArray sign(const QByteArray &secret, const QByteArray &policyBase64);
  // "uploads/…" keys of the allowed shape only: no "..", no absolute path,
  // a picture extension.
  static bool isSafeKey(const QString &key);
  // The picture format of the bytes ("png", "jpeg", …), empty when not one.
  static QByteArray pictureFormat(const QByteArray &bytes);
  // A small file may declare a size that takes gigabytes to decode: the
  // largest side and area a stored picture may declare.
  static constexpr int kMaxPictureSide = 10000;
  static constexpr qint64 kMaxPicturePixels = 40'000'000;
  // Why the bytes may not be stored as a picture (not one, or a size in its
  // header that is unreadable or beyond the limits), read without decoding
  // the pixels; empty when they may.
  static QString pictureProblem(const QByteArray &bytes);
  // Stores picture bytes under uploads/<folder>/ with a fresh name; the
  // object key, or none with `error` set.
  static std::optional<QString> storePicture(const QString &dataDir, const QString &folder,
                                             const QByteArray &bytes, QString *error);

 private:
  void _getPolicy(ClientConnection &c, const pq::NetSocketMessage &m);
  HttpResponse _upload(const HttpRequest &r) const;
  HttpResponse _serve(const HttpRequest &r) const;
  QString _filePathOf(const QString &key) const;

  HttpServer &_media;
  const AccountStore &_accounts;
  QString _dataDir;
  QByteArray _secret;
};

}  // namespace pqs
