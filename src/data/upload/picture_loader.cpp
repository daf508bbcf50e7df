/*
 * Downloads pictures, decodes them and keeps them in memory, keyed by the address text. A request
 * is answered from the cache, joins a download already running for that address, or starts one.
 * _inFlight holds one completer per running download; _fetch removes it and then completes or
 * fails everyone waiting on it. If the loader goes first, its destructor fails the waiters and
 * _fetch leaves the members alone.
 */
#include "data/upload/picture_loader.h"

#include "core/client_settings.h"
#include "data/socket/user_facing_error.h"
#include "data/upload/http_exchange.h"
#include "data/upload/picture_address.h"
#include "data/util/tls_trust.h"
#include "wire/log.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPointer>

namespace pq {
namespace {

const QString kLoadFailed = QStringLiteral("图片加载失败");

bool isWebScheme(const QUrl &url) {
  return url.isValid() && !url.host().isEmpty() &&
         (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
}

}  // namespace

PictureLoader::PictureLoader(PictureLoaderOptions options, QObject *parent)
    : QObject(parent), _options(std::move(options)), _network(new QNetworkAccessManager(this)) {}

PictureLoader::~PictureLoader() {
  // Nobody waits for ever on a download this loader no longer runs.
  for (auto &[address, waiting] : _inFlight)
    waiting.fail(std::make_exception_ptr(UserFacingError(kLoadFailed)));
}

// A hit does not move the picture in _cacheOrder, so eviction follows the order of insertion and
// not of use.
std::optional<QImage> PictureLoader::cached(const QUrl &address) const {
  const auto it = _cache.constFind(address.toString());
  return it == _cache.constEnd() ? std::nullopt : std::optional<QImage>(*it);
}

void PictureLoader::remember(const QUrl &address, const QImage &image) {
  if (image.isNull() || !isWebScheme(address)) return;
  const QString key = address.toString();
  // A key is listed once even when its picture is replaced, so the list length equals the number
  // of cached pictures. With a limit of 96, the 97th address drops the oldest one.
  if (!_cache.contains(key)) _cacheOrder << key;
  _cache.insert(key, image);
  while (_cacheOrder.size() > _options.cacheLimit) _cache.remove(_cacheOrder.takeFirst());
}

QUrl PictureLoader::addressOf(const QString &path) const {
  return pictureAddress(path, _options.storeBase.value_or(clientSettings().mediaUrl));
}

// A path with no usable address becomes an empty QUrl, which load() refuses like any other scheme.
QCoro::Task<QImage> PictureLoader::loadPath(QString path) {
  return load(addressOf(path));
}

QCoro::Task<QImage> PictureLoader::load(QUrl address) {
  if (!isWebScheme(address)) {
    logLine(QStringLiteral("[picture] not opened: scheme \"%1\"").arg(address.scheme()));
    throw UserFacingError(kLoadFailed);
  }
  if (auto hit = cached(address)) co_return *hit;
  const QString key = address.toString();
  auto it = _inFlight.find(key);
  if (it == _inFlight.end()) {
    // Entered before the download starts, so a second request for the same address finds it and
    // waits along.
    it = _inFlight.emplace(key, Completer<QImage>()).first;
    _fetch(address, it->second);
  }
  // A copy, because _fetch erases the map entry before it completes the result.
  const Completer<QImage> waiting = it->second;
  co_return co_await waiting;
}

// Runs detached, since load() does not await it; the result travels only through the completer.
// Both arguments are by value because they must outlast the caller's references.
QCoro::Task<void> PictureLoader::_fetch(QUrl address, Completer<QImage> result) {
  QPointer<PictureLoader> self(this);
  QNetworkRequest request(address);
  request.setSslConfiguration(
      trustedSslConfiguration(_options.caFile.value_or(clientSettings().caFile)));
  // Redirects may not leave https (Qt's default refuses https -> http).
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::NoLessSafeRedirectPolicy);
  // Counts downloads started, failed ones included; cache hits and joined requests add nothing.
  ++_downloads;
  auto exchange = finishHttpExchange(_network->get(request), _options.timeout, _options.timeout);
  const HttpOutcome out = co_await exchange;
  if (!self) co_return;  // the destructor failed the waiters
  // Removed before the waiters hear the outcome, so a retry after a failure starts a new download
  // instead of joining the finished one.
  _inFlight.erase(address.toString());
  QImage image;
  // A failed exchange leaves the image null, and so do bytes that cannot be decoded; the one test
  // below covers both.
  if (out.ok()) image = QImage::fromData(out.body);
  if (image.isNull()) {
    logLine(QStringLiteral("[picture] load failed: %1 (%2)")
                .arg(redactedAddress(address),
                     out.ok() ? QStringLiteral("not a picture") : out.errorString));
    result.fail(std::make_exception_ptr(UserFacingError(kLoadFailed)));
    co_return;
  }
  // Cached before the waiters resume, so a repeated request from one of them is a hit.
  remember(address, image);
  result.complete(image);
}

}  // namespace pq
