#pragma once

#include <QHash>
#include <QImage>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <map>
#include <optional>

#include "core/util/completer.h"

class QNetworkAccessManager;

namespace pq {

struct PictureLoaderOptions {
  std::optional<QString> caFile;     // none: the client settings' CA file
  std::optional<QString> storeBase;  // none: the client settings' picture store
  std::chrono::milliseconds timeout{30000};
  int cacheLimit = 96;  // pictures kept in memory
};

// Network pictures for the screens: http and https only, with the client's
// own certificate trust; one download per address at a time, and the most
// recent pictures kept in memory.
class PictureLoader : public QObject {
  Q_OBJECT
 public:
  explicit PictureLoader(PictureLoaderOptions options = {}, QObject *parent = nullptr);
  ~PictureLoader() override;

  // Fails with UserFacingError("图片加载失败") for another scheme, a failed
  // download or bytes that are not a picture. Log lines never show the
  // address's query.
  QCoro::Task<QImage> load(QUrl address);

  // The picture at a message's picture path (see pictureAddress).
  QCoro::Task<QImage> loadPath(QString path);
  QUrl addressOf(const QString &path) const;

  // A picture the client already holds (one it just uploaded).
  void remember(const QUrl &address, const QImage &image);
  std::optional<QImage> cached(const QUrl &address) const;
  int downloads() const { return _downloads; }

 private:
  QCoro::Task<void> _fetch(QUrl address, Completer<QImage> result);

  PictureLoaderOptions _options;
  QNetworkAccessManager *_network;
  QHash<QString, QImage> _cache;
  QStringList _cacheOrder;  // oldest first
  std::map<QString, Completer<QImage>> _inFlight;
  int _downloads = 0;
};

}  // namespace pq
