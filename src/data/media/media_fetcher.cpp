#include "data/media/media_fetcher.h"

#include "core/client_settings.h"
#include "data/socket/user_facing_error.h"
#include "data/util/completer.h"
#include "data/util/tls_trust.h"
#include "data/util/web_address.h"

#include <QIODevice>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>

namespace pq {
namespace {

// What a failed transfer says, without the address's query: Qt's texts often
// quote the whole address.
QString failureText(QNetworkReply *reply) {
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  if (status >= 400) return QStringLiteral("服务器返回 %1").arg(status);
  static const QRegularExpression query(QStringLiteral("\\?[^\\s\"']*"));
  QString text = reply->errorString();
  text.replace(query, QStringLiteral("?…"));
  return text.isEmpty() ? QStringLiteral("网络错误") : text;
}

QString refusedText(const QString &address) {
  return QStringLiteral("不支持的地址: ") + displayAddress(address);
}

}  // namespace

MediaFetcher::MediaFetcher(std::optional<QString> caFile, QObject *parent)
    : QObject(parent), _caFile(caFile.value_or(clientSettings().caFile)), _network(this) {
  _pictures.setMaxCost(kPictureCacheBytes);
}

MediaFetcher::~MediaFetcher() = default;

QNetworkReply *MediaFetcher::_get(const QUrl &url) {
  QNetworkRequest request(url);
  request.setSslConfiguration(trustedSslConfiguration(_caFile));
  request.setTransferTimeout(kTransferTimeoutMs);
  // A redirect may not leave https for http.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::NoLessSafeRedirectPolicy);
  return _network.get(request);
}

QCoro::Task<QByteArray> MediaFetcher::fetchPicture(QString address) {
  const auto url = webAddress(address);
  if (!url) throw UserFacingError(refusedText(address));
  const QString key = url->toString(QUrl::FullyEncoded);
  if (const QByteArray *cached = _pictures.object(key)) co_return *cached;

  QPointer<MediaFetcher> self(this);
  QNetworkReply *reply = _get(*url);
  Completer<bool> done;
  auto received = std::make_shared<qint64>(0);
  connect(reply, &QNetworkReply::downloadProgress, reply, [reply, received](qint64 got, qint64) {
    *received = got;
    if (got > kMaxPictureBytes) reply->abort();
  });
  connect(reply, &QNetworkReply::finished, reply, [done]() mutable { done.complete(true); });
  connect(reply, &QObject::destroyed, [done]() mutable { done.complete(false); });
  co_await done;
  if (!self) throw UserFacingError(QStringLiteral("已取消"));
  reply->deleteLater();
  if (*received > kMaxPictureBytes) throw UserFacingError(QStringLiteral("图片过大"));
  if (reply->error() != QNetworkReply::NoError) throw UserFacingError(failureText(reply));
  QByteArray bytes = reply->readAll();
  _pictures.insert(key, new QByteArray(bytes), int(qMin<qint64>(bytes.size(), INT_MAX)));
  co_return bytes;
}

MediaDownload *MediaFetcher::download(const QString &address, QIODevice *target, QObject *owner,
                                      qint64 maxBytes) {
  const auto url = webAddress(address);
  auto *download = new MediaDownload(url ? _get(*url) : nullptr, target, maxBytes, owner);
  if (!url) {
    // Told from the event loop, as any other failure, once the caller listens.
    QMetaObject::invokeMethod(
        download, [download, address] { download->_finish(refusedText(address)); },
        Qt::QueuedConnection);
  }
  return download;
}

MediaDownload::MediaDownload(QNetworkReply *reply, QIODevice *target, qint64 maxBytes,
                             QObject *owner)
    : QObject(owner), _reply(reply), _target(target), _maxBytes(maxBytes) {
  if (!reply) return;
  // The reply dies with this download: leaving the screen stops the transfer.
  reply->setParent(this);
  connect(reply, &QNetworkReply::readyRead, this, [this] {
    const QByteArray chunk = _reply->readAll();
    _received += chunk.size();
    if (_received > _maxBytes) {
      _finish(QStringLiteral("文件过大"));
      return;
    }
    if (_target->write(chunk) != chunk.size()) {
      _finish(QStringLiteral("无法写入临时文件: ") + _target->errorString());
      return;
    }
  });
  connect(reply, &QNetworkReply::downloadProgress, this,
          [this](qint64 got, qint64 total) { Q_EMIT progress(got, total); });
  connect(reply, &QNetworkReply::finished, this, [this] {
    if (_finished) return;
    if (_reply->error() != QNetworkReply::NoError) {
      _finish(failureText(_reply));
      return;
    }
    const QByteArray rest = _reply->readAll();
    if (!rest.isEmpty() && _target->write(rest) != rest.size()) {
      _finish(QStringLiteral("无法写入临时文件: ") + _target->errorString());
      return;
    }
    _finish({});
  });
}

void MediaDownload::_finish(const QString &error) {
  if (_finished) return;
  _finished = true;
  _error = error;
  if (_reply) {
    _reply->disconnect(this);
    _reply->abort();
  }
  Q_EMIT finished(error);
}

}  // namespace pq
