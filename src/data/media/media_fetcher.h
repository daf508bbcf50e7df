#pragma once

#include <QByteArray>
#include <QCache>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QIODevice;
class QNetworkReply;

namespace pq {

class MediaDownload;

// Pictures and videos the server points to, fetched over http or https with
// the client's own TLS trust (the configured CA besides the system's). Only
// web addresses are fetched; a failure's text never holds the address's
// query, where signed addresses keep their credentials. Recent pictures are
// kept in memory, so a list scrolled back and forth fetches each once.
class MediaFetcher : public QObject {
  Q_OBJECT
 public:
  static constexpr qint64 kMaxPictureBytes = 20 * 1024 * 1024;
  static constexpr qint64 kMaxVideoBytes = qint64(4) * 1024 * 1024 * 1024;
  static constexpr int kPictureCacheBytes = 64 * 1024 * 1024;
  static constexpr int kTransferTimeoutMs = 30000;  // without a byte arriving

  // `caFile` none: the client settings' CA file.
  explicit MediaFetcher(std::optional<QString> caFile = std::nullopt, QObject *parent = nullptr);
  ~MediaFetcher() override;

  // The bytes of a picture; fails with a UserFacingError.
  QCoro::Task<QByteArray> fetchPicture(QString address);
  // Starts writing the resource at `address` into `target` as it arrives.
  // The download belongs to `owner`: destroying the owner (or the download)
  // stops it.
  MediaDownload *download(const QString &address, QIODevice *target, QObject *owner,
                          qint64 maxBytes = kMaxVideoBytes);

  int cachedPictureCount() const { return _pictures.count(); }

 private:
  QNetworkReply *_get(const QUrl &url);

  QString _caFile;
  QNetworkAccessManager _network;
  QCache<QString, QByteArray> _pictures;
};

// One download in progress. Emits progress while bytes arrive and finished
// once, with an empty text on success or the reason it failed.
class MediaDownload : public QObject {
  Q_OBJECT
 public:
  bool isFinished() const { return _finished; }
  QString error() const { return _error; }

 Q_SIGNALS:
  void progress(qint64 received, qint64 total);  // total -1 when unknown
  void finished(const QString &error);

 private:
  friend class MediaFetcher;
  MediaDownload(QNetworkReply *reply, QIODevice *target, qint64 maxBytes, QObject *owner);
  void _finish(const QString &error);

  QPointer<QNetworkReply> _reply;
  QIODevice *_target;
  qint64 _maxBytes;
  qint64 _received = 0;
  bool _finished = false;
  QString _error;
};

}  // namespace pq
