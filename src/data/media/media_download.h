#pragma once

#include <QObject>
#include <QPointer>

#include <optional>

class QIODevice;
class QNetworkAccessManager;
class QNetworkReply;

namespace pq {

// A file the server points to (a tutorial video), fetched over http or
// https with the client's own TLS trust and written into a device as it
// arrives. Only web addresses are fetched; a failure's text never holds the
// address's query, where signed addresses keep their credentials. Emits
// progress while bytes arrive and finished once, with an empty text on
// success or the reason it failed. Destroying it (or its owner) stops it.
class MediaDownload : public QObject {
  Q_OBJECT
 public:
  static constexpr qint64 kMaxBytes = qint64(4) * 1024 * 1024 * 1024;
  static constexpr int kTransferTimeoutMs = 30000;  // without a byte arriving

  // `caFile` none: the client settings' CA file.
  static MediaDownload *start(const QString &address, QIODevice *target, QObject *owner,
                              std::optional<QString> caFile = std::nullopt,
                              qint64 maxBytes = kMaxBytes);

  bool isFinished() const { return _finished; }
  QString error() const { return _error; }

 Q_SIGNALS:
  void progress(qint64 received, qint64 total);  // total -1 when unknown
  void finished(const QString &error);

 private:
  MediaDownload(QIODevice *target, qint64 maxBytes, QObject *owner);
  void _begin(const QString &address, const QString &caFile);
  void _write(const QByteArray &chunk);
  void _finish(const QString &error);

  QNetworkAccessManager *_network;
  QPointer<QNetworkReply> _reply;
  QIODevice *_target;
  qint64 _maxBytes;
  qint64 _received = 0;
  bool _finished = false;
  QString _error;
};

}  // namespace pq
