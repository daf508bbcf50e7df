#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>
#include <boost/json/object.hpp>

#include <chrono>
#include <functional>
#include <optional>

class QNetworkAccessManager;

namespace pq {

class ApiService;

struct OssUploadOptions {
  std::optional<QString> caFile;  // none: the client settings' CA file
  std::chrono::milliseconds sendTimeout{60000};
  std::chrono::milliseconds receiveTimeout{30000};
};

// The object key's extension for a user's file name: "." and the 1 to 5
// letters or digits after the name's last ".", lower-cased; anything else
// (no ".", a path, blanks, other characters) gives ".png".
QString objectKeyExtension(const QString &fileName);

// Uploads pictures straight to the object store under a short-lived policy
// the server issues; only the stored path travels on in a message.
class OssUploader : public QObject {
  Q_OBJECT
 public:
  // Gives the upload policy (the "GetOssUploadPolicy" reply object).
  using PolicySource = std::function<QCoro::Task<boost::json::object>()>;

  explicit OssUploader(PolicySource policy, OssUploadOptions options = {},
                       QObject *parent = nullptr);
  // Policies from the request facade.
  explicit OssUploader(ApiService &api, OssUploadOptions options = {}, QObject *parent = nullptr);

  // The stored picture's path ("/" and the object key). Policy failures pass
  // on unchanged; every other failure is a UserFacingError whose text begins
  // "OSS上传失败: ". Only an https upload address is ever sent to.
  QCoro::Task<QString> uploadImageToOss(QByteArray bytes, QString fileName);

 private:
  PolicySource _policy;
  OssUploadOptions _options;
  QNetworkAccessManager *_network;
};

}  // namespace pq
