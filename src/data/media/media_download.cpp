#include "data/media/media_download.h"

#include "core/client_settings.h"
#include "data/upload/picture_address.h"
#include "data/util/tls_trust.h"

#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace pq {

MediaDownload *MediaDownload::start(const QString &address, QIODevice *target, QObject *owner,
                                    std::optional<QString> caFile, qint64 maxBytes) {
  auto *download = new MediaDownload(target, maxBytes, owner);
  download->_begin(address, caFile.value_or(clientSettings().caFile));
  return download;
}

MediaDownload::MediaDownload(QIODevice *target, qint64 maxBytes, QObject *owner)
    : QObject(owner),
      _network(new QNetworkAccessManager(this)),
      _target(target),
      _maxBytes(maxBytes) {}

void MediaDownload::_begin(const QString &address, const QString &caFile) {
  const QUrl url = webAddress(address);
  if (url.isEmpty()) {
    const QString refused = QStringLiteral("不支持的地址: ") + redactedAddress(QUrl(address));
    // Told from the event loop, as any other failure, once the caller listens.
    QMetaObject::invokeMethod(
        this, [this, refused] { _finish(refused); }, Qt::QueuedConnection);
    return;
  }
  QNetworkRequest request(url);
  request.setSslConfiguration(trustedSslConfiguration(caFile));
  request.setTransferTimeout(kTransferTimeoutMs);
  // A redirect may not leave https for http.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::NoLessSafeRedirectPolicy);
  _reply = _network->get(request);
  connect(_reply, &QNetworkReply::readyRead, this, [this] { _write(_reply->readAll()); });
  connect(_reply, &QNetworkReply::downloadProgress, this,
          [this](qint64 got, qint64 total) { Q_EMIT progress(got, total); });
  connect(_reply, &QNetworkReply::finished, this, [this, url] {
    if (_finished) return;
    if (_reply->error() != QNetworkReply::NoError) {
      const int status = _reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
      _finish(status >= 400 ? QStringLiteral("服务器返回 %1").arg(status)
                            : redactAddressIn(_reply->errorString(), url));
      return;
    }
    _write(_reply->readAll());
    _finish({});
  });
}

void MediaDownload::_write(const QByteArray &chunk) {
  if (_finished || chunk.isEmpty()) return;
  _received += chunk.size();
  if (_received > _maxBytes) {
    _finish(QStringLiteral("文件过大"));
    return;
  }
  if (_target->write(chunk) != chunk.size())
    _finish(QStringLiteral("无法写入临时文件: ") + _target->errorString());
}

void MediaDownload::_finish(const QString &error) {
  if (_finished) return;
  _finished = true;
  _error = error;
  if (_reply) {
    _reply->disconnect(this);
    _reply->abort();
    _reply->deleteLater();
  }
  Q_EMIT finished(error);
}

}  // namespace pq
