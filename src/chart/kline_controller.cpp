#include "chart/kline_controller.h"

#include "chart/crosshair_link.h"
#include "wire/log.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

namespace pq {

// What the derived data was computed from, per bar: compared on every new
// revision to find the first bar that changed (tail merges change the
// store's list in place, so the old bars themselves are gone by then).
struct KLineController::BarColumns {
  std::vector<BarTime> times;
  std::vector<double> closes;
  std::vector<double> highs;
  std::vector<double> lows;

  void resize(std::size_t n) {
    times.resize(n);
    closes.resize(n);
    highs.resize(n);
    lows.resize(n);
  }
  bool same(std::size_t i, const ChanBar &b) const {
    return closes[i] == b.ohlcv.close && highs[i] == b.ohlcv.high && lows[i] == b.ohlcv.low &&
           times[i] == b.ohlcv.time;
  }
  void set(std::size_t i, const ChanBar &b) {
    times[i] = b.ohlcv.time;
    closes[i] = b.ohlcv.close;
    highs[i] = b.ohlcv.high;
    lows[i] = b.ohlcv.low;
  }
};

// A moving average with its running sums, so a changed tail continues the
// same pass from the first changed bar and gives the very same values.
struct KLineController::MaColumn {
  std::vector<OptDouble> values;
  std::vector<double> sums;
  std::size_t validUpTo = 0;
};

// Lets a background result find its controller, or learn it is gone. Only
// touched on the UI thread.
struct KLineController::LifeToken {
  KLineController *owner = nullptr;
};

namespace {

const std::vector<ChanBar> &emptyBars() {
  static const std::vector<ChanBar> empty;
  return empty;
}

template <class T>
std::shared_ptr<const std::vector<T>> emptyShared() {
  static const auto empty = std::make_shared<const std::vector<T>>();
  return empty;
}

// floor(v) clamped into lo..hi; NaN gives lo.
int clampedFloor(double v, int lo, int hi) {
  if (!(v >= lo)) return lo;
  if (v >= hi) return hi;
  return static_cast<int>(std::floor(v));
}

int clampInt(std::int64_t v, std::int64_t lo, std::int64_t hi) {
  return static_cast<int>(std::clamp(v, lo, std::max(lo, hi)));
}

}  // namespace

KLineController::KLineController()
    : _biPoints(emptyShared<BiPoint>()),
      _zsRects(emptyShared<ZsRect>()),
      _gridLines(emptyShared<GridLine>()),
      _higherLevelBiPoints(emptyShared<BiPoint>()),
      _lowerLevelBiPoints(emptyShared<BiPoint>()),
      _lowerLevelZsRects(emptyShared<ZsRect>()),
      _columns(std::make_unique<BarColumns>()),
      _renderHitTargets(emptyShared<ChartHitTarget>()),
      _life(std::make_shared<LifeToken>()) {
  _life->owner = this;
  _displayBars._bars = &emptyBars();
}

KLineController::~KLineController() {
  _life->owner = nullptr;
}

const std::vector<ChanBar> &KLineController::bars() const {
  return _chanData ? _chanData->bars.vector() : emptyBars();
}

// --- notification ---

ListenerRemover KLineController::addListener(std::function<void()> listener) {
  return _listeners.add(std::move(listener));
}

ListenerRemover KLineController::addCrosshairListener(std::function<void()> listener) {
  return _crosshairListeners.add(std::move(listener));
}

void KLineController::_notifyListeners() {
  _listeners.notifyContained([](const char *what) {
    logLine(QStringLiteral("[kline] chart listener error: ") + QString::fromUtf8(what));
  });
}

void KLineController::_bumpCrosshair() {
  ++_crosshairRevision;
  _crosshairListeners.notifyContained([](const char *what) {
    logLine(QStringLiteral("[kline] crosshair listener error: ") + QString::fromUtf8(what));
  });
}

void KLineController::dispose() {
  _listeners = ListenerList<>();
  _crosshairListeners = ListenerList<>();
}

void KLineController::_clearHitTargets() {
  if (!_renderHitTargets->empty()) _renderHitTargets = emptyShared<ChartHitTarget>();
}

// --- snapshot ---

std::optional<std::size_t> KLineController::_refreshColumns(bool sameSeries) {
  const std::vector<ChanBar> &list = bars();
  const std::size_t n = list.size();
  BarColumns &c = *_columns;
  std::size_t first = 0;
  if (sameSeries) {
    const std::size_t common = std::min(n, c.times.size());
    while (first < common && c.same(first, list[first])) ++first;
    if (first == n && n == c.times.size()) return std::nullopt;
  }
  c.resize(n);
  for (std::size_t i = first; i < n; ++i) c.set(i, list[i]);
  return first;
}

void KLineController::setChanData(const ChanData &data, std::optional<std::int64_t> barRevision,
                                  std::optional<QString> dataKey) {
  const bool changed = !barRevision || *barRevision != _barRevision || dataKey != _dataKey;
  const bool sameSeries = _chanData.has_value() && dataKey == _dataKey;
  _chanData = data;
  _clearHitTargets();
  _displayBars._bars = &_chanData->bars.vector();
  _displayBars._live.reset();
  if (barRevision) _barRevision = *barRevision;
  _dataKey = std::move(dataKey);
  const std::size_t n = _barCount();

  if (changed) {
    if (const auto changedFrom = _refreshColumns(sameSeries)) {
      const std::size_t first = *changedFrom;
      for (auto &[period, column] : _maCache) column.validUpTo = std::min(column.validUpTo, first);
      bool patched = false;
      if (_aligner && sameSeries) {
        _aligner->updateFrom(bars(), first);
        patched = true;
      } else {
        _aligner.reset();
      }
      _confirmedGapMarkersDirty = true;
      _signalsDirty = true;
      _updatePlacement(patched);
      _realignCrossLevel(patched);
    }
  }

  if (!_config.showGap) {
    ++_gapGeneration;
    _gaps.clear();
  } else if (changed) {
    if (static_cast<int>(n) > kBackgroundGapThreshold) {
      _gaps.clear();
      _updateOverlays();
      _notifyListeners();
      ++_gapGeneration;
      // The columns were just refreshed: exactly the raw highs and lows.
      _startBackgroundGapDetection(_columns->highs, _columns->lows);
      return;
    }
    ++_gapGeneration;
    _gaps = detectGaps(bars());
  }
  _updateOverlays();
  _notifyListeners();
}

BiPointBarAligner &KLineController::_barAligner() const {
  if (!_aligner || _aligner->matchByDate() != _matchByDate) {
    _aligner = std::make_unique<BiPointBarAligner>(bars(), _matchByDate);
  }
  if (!_aligner->ascending() && !_loggedUnorderedBars && !bars().empty()) {
    _loggedUnorderedBars = true;
    logLine(QStringLiteral("[kline] bars not in ascending time order: ") +
            _dataKey.value_or(QString()) + QStringLiteral(", aligning without bisection"));
  }
  return *_aligner;
}

void KLineController::_updateOverlays() {
  const bool hasData = _chanData.has_value();
  const auto &fractals =
      hasData ? _chanData->fractals.shared() : std::shared_ptr<const std::vector<ChanFractal>>();
  bool pointsChanged = false;
  if (fractals != _biPointsSource) {
    _biPointsSource = fractals;
    _biPoints = fractals && !fractals->empty()
                    ? std::make_shared<const std::vector<BiPoint>>(fractalsToBiPoints(*fractals))
                    : emptyShared<BiPoint>();
    pointsChanged = true;
  }
  const auto &pivots =
      hasData ? _chanData->zhongshu.shared() : std::shared_ptr<const std::vector<ChanZhongShu>>();
  if (pivots != _zsRectsSource) {
    _zsRectsSource = pivots;
    _zsRects = pivots && !pivots->empty()
                   ? std::make_shared<const std::vector<ZsRect>>(zhongShuToRects(*pivots))
                   : emptyShared<ZsRect>();
    pointsChanged = true;
  }
  const ChanGridPayload wght = hasData ? _chanData->wght : ChanGridPayload();
  if (!_gridLinesParsed || wght != _gridLinesSource) {
    _gridLinesSource = wght;
    _gridLinesParsed = true;
    _gridLines = std::make_shared<const std::vector<GridLine>>(parseWghtToGridLines(wght.get()));
  }
  if (pointsChanged) {
    _confirmedGapMarkersDirty = true;
    _updatePlacement(false);
  }
  _alignSignals();
}

void KLineController::_alignSignals() {
  const QList<ChanSignalOpportunity> current =
      _chanData ? _chanData->structureOpportunities : QList<ChanSignalOpportunity>();
  if (!current.isSharedWith(_signalSource)) {
    _signalSource = current;
    _signalSeconds.clear();
    for (const ChanSignalOpportunity &o : current) {
      // Whole seconds, rounded down; -1 for none (no bar has that time).
      std::int64_t seconds = -1;
      if (o.triggerTime) {
        const std::int64_t ms = o.triggerTime->toMSecsSinceEpoch();
        seconds = ms / 1000 - (ms % 1000 < 0 ? 1 : 0);
      }
      _signalSeconds.push_back(seconds);
    }
    _signalsDirty = true;
  }
  if (!_signalsDirty) return;
  _signalsDirty = false;
  _alignedSignals.clear();
  _placement.signalIds.clear();
  if (current.isEmpty() || bars().empty()) return;
  BiPointBarAligner &a = _barAligner();
  for (qsizetype k = 0; k < current.size(); ++k) {
    const std::int64_t seconds = _signalSeconds[static_cast<std::size_t>(k)];
    if (seconds < 0) continue;
    if (auto index = a.exactIndex(seconds)) {
      _alignedSignals.push_back({*index, current[k]});
      _placement.signalIds.push_back(QStringLiteral("signal:") + current[k].id);
    }
  }
}

void KLineController::_updatePlacement(bool incremental) {
  OwnLevelPlacement &p = _placement;
  const std::vector<BiPoint> &points = *_biPoints;
  const std::vector<ZsRect> &rects = *_zsRects;
  if (bars().empty()) {
    p.pointBar.assign(points.size(), -1);
    p.zsStart.assign(rects.size(), -1);
    p.zsEnd.assign(rects.size(), -1);
  } else {
    BiPointBarAligner &a = _barAligner();
    incremental =
        incremental && p.pointBar.size() == points.size() && p.zsStart.size() == rects.size();
    p.pointBar.resize(points.size());
    for (std::size_t k = 0; k < points.size(); ++k) {
      if (incremental && a.lookupUnchangedByLastUpdate(points[k].timestamp)) continue;
      p.pointBar[k] = a.exactIndex(points[k].timestamp).value_or(-1);
    }
    p.zsStart.resize(rects.size());
    p.zsEnd.resize(rects.size());
    p.centerIds.resize(rects.size());
    for (std::size_t k = 0; k < rects.size(); ++k) {
      const ZsRect &r = rects[k];
      if (incremental && a.lookupUnchangedByLastUpdate(r.startTimestamp) &&
          a.lookupUnchangedByLastUpdate(r.endTimestamp))
        continue;
      const auto s = a.exactIndex(r.startTimestamp);
      const auto e = a.exactIndex(r.endTimestamp);
      p.zsStart[k] = s && e ? std::min(*s, *e) : -1;
      p.zsEnd[k] = s && e ? std::max(*s, *e) : -1;
      p.centerIds[k] = p.zsStart[k] < 0
                           ? QString()
                           : QStringLiteral("center:%1:%2:%3:%4")
                                 .arg(p.zsStart[k])
                                 .arg(p.zsEnd[k])
                                 .arg(plainPriceText(r.upper), plainPriceText(r.lower));
    }
  }
  p.centerIds.resize(rects.size());
  if (p.fractalIds.size() != points.size() || !incremental) {
    // Ids depend on the points alone.
    p.fractalIds.resize(points.size());
    p.reasonIds.resize(points.size());
    p.biLabelIds.resize(points.size());
    for (std::size_t k = 0; k < points.size(); ++k) {
      const BiPoint &pt = points[k];
      const QString time = QString::number(pt.timestamp);
      p.fractalIds[k] = QStringLiteral("fractal:") + time + QLatin1Char(':') + pt.structureFlag +
                        QLatin1Char(':') + pt.reasonCode;
      p.reasonIds[k] = QStringLiteral("reason:") + time + QLatin1Char(':') + pt.reasonCode;
      p.biLabelIds[k] = k + 1 < points.size() ? QStringLiteral("bi:") + time + QLatin1Char(':') +
                                                    QString::number(points[k + 1].timestamp) +
                                                    QLatin1Char(':') + pt.structureFlag
                                              : QString();
    }
  }
}

// --- cross-level structures ---

void KLineController::setCrossLevelStructureSources(const std::optional<ChanData> &higherData,
                                                    const QString &higherKey,
                                                    const std::optional<ChanData> &lowerData,
                                                    const QString &lowerKey, bool matchByDate) {
  bool keyChanged = false;
  if (higherKey != _higherLevelSourceKey) {
    _higherLevelSourceKey = higherKey;
    _higherLevelBiPoints = higherData && !higherData->fractals.empty()
                               ? std::make_shared<const std::vector<BiPoint>>(
                                     fractalsToBiPoints(higherData->fractals.vector()))
                               : emptyShared<BiPoint>();
    keyChanged = true;
  }
  if (lowerKey != _lowerLevelSourceKey) {
    _lowerLevelSourceKey = lowerKey;
    _lowerLevelBiPoints = lowerData && !lowerData->fractals.empty()
                              ? std::make_shared<const std::vector<BiPoint>>(
                                    fractalsToBiPoints(lowerData->fractals.vector()))
                              : emptyShared<BiPoint>();
    _lowerLevelZsRects = lowerData && !lowerData->zhongshu.empty()
                             ? std::make_shared<const std::vector<ZsRect>>(
                                   zhongShuToRects(lowerData->zhongshu.vector()))
                             : emptyShared<ZsRect>();
    keyChanged = true;
  }
  if (matchByDate != _matchByDate) {
    _matchByDate = matchByDate;
  } else if (!keyChanged) {
    return;
  }
  if (_config.showHigherLevelBi || _config.showLowerLevelBi) {
    _realignCrossLevel(false);
    _notifyListeners();
  }
}

void KLineController::_realignCrossLevel(bool incremental) {
  _confirmedGapMarkersDirty = true;
  if (bars().empty() || (!_config.showHigherLevelBi && !_config.showLowerLevelBi)) {
    _alignedHigherLevelBi.clear();
    _alignedLowerLevelBi.clear();
    _alignedLowerLevelZs.clear();
    return;
  }
  BiPointBarAligner &a = _barAligner();
  // After a changed tail only the points near it can land elsewhere.
  const auto refresh = [&](const std::vector<BiPoint> &points, std::vector<AlignedBiPoint> &out) {
    if (!incremental || out.size() != points.size()) {
      out = a.align(points);
      return;
    }
    std::vector<BiPoint> one(1);
    for (std::size_t k = 0; k < points.size(); ++k) {
      const BiPoint &p = points[k];
      if (a.lookupUnchangedByLastUpdate(p.timestamp) &&
          (p.gapBarTimestamp < 1 || a.lookupUnchangedByLastUpdate(p.gapBarTimestamp)))
        continue;
      one[0] = p;
      out[k] = a.align(one).front();
    }
  };
  if (_config.showHigherLevelBi)
    refresh(*_higherLevelBiPoints, _alignedHigherLevelBi);
  else
    _alignedHigherLevelBi.clear();
  if (_config.showLowerLevelBi) {
    refresh(*_lowerLevelBiPoints, _alignedLowerLevelBi);
    _alignedLowerLevelZs = a.alignZsRects(*_lowerLevelZsRects);
  } else {
    _alignedLowerLevelBi.clear();
    _alignedLowerLevelZs.clear();
  }
}

std::optional<int> KLineController::barIndexAtTime(std::int64_t seconds) const {
  if (bars().empty()) return std::nullopt;
  return _barAligner().exactIndex(seconds);
}

const std::vector<int> &KLineController::confirmedGapMarkers() {
  if (!_confirmedGapMarkersDirty) return _confirmedGapMarkers;
  _confirmedGapMarkersDirty = false;
  _confirmedGapMarkers.clear();
  const int n = static_cast<int>(_barCount());
  if (n == 0) return _confirmedGapMarkers;
  BiPointBarAligner &a = _barAligner();
  for (const BiPoint &p : *_biPoints) {
    if (!p.gapFormed || p.gapBarTimestamp <= 0) continue;
    if (auto index = a.exactIndex(p.gapBarTimestamp)) _confirmedGapMarkers.push_back(*index);
  }
  const auto *higher = _config.showHigherLevelBi ? &_alignedHigherLevelBi : nullptr;
  const auto *lower = _config.showLowerLevelBi ? &_alignedLowerLevelBi : nullptr;
  for (const auto *list : {higher, lower}) {
    if (list == nullptr) continue;
    for (const AlignedBiPoint &p : *list)
      if (p.gapFormed && p.gapBarIndex && *p.gapBarIndex >= 0 && *p.gapBarIndex < n)
        _confirmedGapMarkers.push_back(*p.gapBarIndex);
  }
  std::sort(_confirmedGapMarkers.begin(), _confirmedGapMarkers.end());
  _confirmedGapMarkers.erase(std::unique(_confirmedGapMarkers.begin(), _confirmedGapMarkers.end()),
                             _confirmedGapMarkers.end());
  return _confirmedGapMarkers;
}

// --- gaps ---

std::shared_ptr<GapInput> KLineController::_gapInputBuffer() {
  // Reuse the last copy once no worker or pending result holds it: a fresh
  // 80 KB block per tail update costs more than the copy itself.
  if (_gapInput && _gapInput.use_count() == 1) {
    std::atomic_thread_fence(std::memory_order_acquire);
    return _gapInput;
  }
  _gapInput = std::make_shared<GapInput>();
  return _gapInput;
}

void KLineController::_startBackgroundGapDetection(const std::vector<double> &highs,
                                                   const std::vector<double> &lows) {
  std::shared_ptr<GapInput> buffer = _gapInputBuffer();
  buffer->highs.assign(highs.begin(), highs.end());
  buffer->lows.assign(lows.begin(), lows.end());
  std::shared_ptr<const GapInput> input = std::move(buffer);
  const std::int64_t generation = _gapGeneration;
  QCoreApplication *app = QCoreApplication::instance();
  if (app == nullptr) {  // no event loop to bring a result back to
    _applyGapResult(generation, detectGaps(*input));
    return;
  }
  std::shared_ptr<LifeToken> life = _life;
  QThreadPool::globalInstance()->start([input, generation, life, app]() {
    std::optional<std::vector<ClientGap>> result;
    try {
      result = detectGaps(*input);
    } catch (...) {
      result.reset();
    }
    QMetaObject::invokeMethod(
        app,
        [input, generation, life, result = std::move(result)]() mutable {
          KLineController *self = life->owner;
          if (self == nullptr || self->_gapGeneration != generation) return;  // stale
          if (!result) {
            logLine(QStringLiteral("[kline] background gap detection failed, detecting here"));
            result = detectGaps(*input);
          }
          self->_applyGapResult(generation, std::move(*result));
        },
        Qt::QueuedConnection);
  });
}

void KLineController::_applyGapResult(std::int64_t generation, std::vector<ClientGap> gaps) {
  if (generation != _gapGeneration) return;
  _gaps = std::move(gaps);
  _updateOverlays();
  _notifyListeners();
}

void KLineController::toggleGap() {
  _config = _config.copyWith({.showGap = !_config.showGap});
  ++_gapGeneration;  // whatever was running is stale now
  if (!_config.showGap) {
    _gaps.clear();
    _notifyListeners();
  } else if (static_cast<int>(_barCount()) <= kBackgroundGapThreshold) {
    _gaps = detectGaps(bars());
    _notifyListeners();
  } else {
    _gaps.clear();
    _notifyListeners();
    const GapInput copy = GapInput::fromBars(bars());
    _startBackgroundGapDetection(copy.highs, copy.lows);
  }
}

// --- configuration ---

void KLineController::updateConfig(const KLineChartConfig &config) {
  const bool crossChanged = config.showHigherLevelBi != _config.showHigherLevelBi ||
                            config.showLowerLevelBi != _config.showLowerLevelBi;
  _config = config;
  _clearHitTargets();
  if (crossChanged) _realignCrossLevel(false);
  _notifyListeners();
}

void KLineController::toggleBi() {
  _config = _config.copyWith({.showBi = !_config.showBi});
  _notifyListeners();
}

void KLineController::toggleZhongShu() {
  _config = _config.copyWith({.showZhongShu = !_config.showZhongShu});
  _notifyListeners();
}

void KLineController::toggleGridPrice() {
  _config = _config.copyWith({.showGridPrice = !_config.showGridPrice});
  _notifyListeners();
}

void KLineController::toggleHigherLevelBi() {
  _config = _config.copyWith({.showHigherLevelBi = !_config.showHigherLevelBi});
  _realignCrossLevel(false);
  _notifyListeners();
}

void KLineController::toggleLowerLevelBi() {
  _config = _config.copyWith({.showLowerLevelBi = !_config.showLowerLevelBi});
  _realignCrossLevel(false);
  _notifyListeners();
}

void KLineController::toggleSubIndicator() {
  _config = _config.copyWith({.subIndicator = _config.subIndicator == SubIndicator::macd
                                                  ? SubIndicator::vol
                                                  : SubIndicator::macd});
  _notifyListeners();
}

void KLineController::toggleMA(int period) {
  std::vector<int> periods = _config.maPeriods;
  const auto it = std::find(periods.begin(), periods.end(), period);
  if (it != periods.end()) {
    periods.erase(it);
  } else {
    periods.push_back(period);
    std::sort(periods.begin(), periods.end());
  }
  _config = _config.copyWith({.maPeriods = std::move(periods)});
  _maCache.erase(period);
  _notifyListeners();
}

// --- window ---

void KLineController::setVisibleCount(int n) {
  _visibleCount = std::clamp(n, kMinVisibleCount, kMaxVisibleCount);
}

int KLineController::_largestScrollOffset() const {
  const std::int64_t n = static_cast<std::int64_t>(_barCount());
  return clampInt(n - 5, 0, n);
}

void KLineController::setScrollOffset(int offset) {
  _scrollOffset = std::clamp(offset, 0, _largestScrollOffset());
}

int KLineController::startIndex() const {
  const std::int64_t n = static_cast<std::int64_t>(_barCount());
  if (n == 0) return 0;
  return clampInt(n - _visibleCount - _scrollOffset, 0, n - 1);
}

int KLineController::endIndex() const {
  const std::int64_t n = static_cast<std::int64_t>(_barCount());
  if (n == 0) return 0;
  return clampInt(n - _scrollOffset, 1, n);
}

void KLineController::zoom(double factor) {
  // A factor that is not a positive number would make the count meaningless.
  if (!(factor > 0) || !std::isfinite(factor)) return;
  const double wanted = std::round(_visibleCount / factor);
  _visibleCount =
      static_cast<int>(std::clamp(wanted, double(kMinVisibleCount), double(kMaxVisibleCount)));
  _clearHitTargets();
  _followCrosshairToItsSlot();
  _notifyListeners();
}

void KLineController::scroll(double dx, double slotWidth) {
  if (_barCount() == 0 || !(slotWidth > 0)) return;
  const double steps = std::round(dx / slotWidth);
  if (!std::isfinite(steps) || steps == 0) return;
  const double limit = _largestScrollOffset();
  _scrollOffset = static_cast<int>(std::clamp(_scrollOffset + steps, 0.0, limit));
  _clearHitTargets();
  _followCrosshairToItsSlot();
  _notifyListeners();
}

void KLineController::scrollToEnd(bool notify) {
  _scrollOffset = 0;
  _followCrosshairToItsSlot();
  if (notify) _notifyListeners();
}

std::optional<int> KLineController::indexFromX(double x, double width, double slotWidth) const {
  const int n = static_cast<int>(_barCount());
  if (n == 0 || !(slotWidth > 0)) return std::nullopt;
  // Fewer bars than fit are centred: the margin is half the width they leave.
  const TimeScale scale{startIndex(), slotWidth, (width - actualVisibleCount() * slotWidth) / 2};
  if (x < scale.margin) return startIndex();
  const double index = scale.indexAt(x);
  if (!(index >= 0 && index <= n - 1)) return std::nullopt;
  return static_cast<int>(index);
}

std::optional<double> KLineController::yToPrice(double y) const {
  if (!_priceScale.spans()) return std::nullopt;
  const double price = _priceScale.price(y);
  if (!std::isfinite(price)) return std::nullopt;
  return price;
}

std::optional<double> KLineController::priceToY(double price) const {
  if (!_priceScale.spans()) return std::nullopt;
  const double y = _priceScale.y(price);
  if (!std::isfinite(y)) return std::nullopt;
  return y;
}

void KLineController::updatePaintLayout(double plotTop, double plotHeight, double minPrice,
                                        double maxPrice, double chartWidth) {
  if (chartWidth > 0) _chartWidth = chartWidth;
  _priceScale = PriceScale{plotTop, plotHeight, minPrice, maxPrice};
}

// --- crosshair ---

void KLineController::showCrosshairAt(double x, double y, double width) {
  _crosshairVisible = true;
  _crosshairX = x;
  _crosshairY = y;
  _chartWidth = width;
  const int n = static_cast<int>(_barCount());
  if (n > 0) _crosshairIndex = clampedFloor(timeScale(width).indexAt(x), 0, n - 1);
  _bumpCrosshair();
}

void KLineController::showCrosshairAtTimestamp(std::int64_t seconds) {
  const int n = static_cast<int>(_barCount());
  if (n == 0) return;
  const std::vector<std::int64_t> &times = _barAligner().barTimes();
  int index = 0;
  bool found = false;
  std::uint64_t best = 0;
  for (int i = 0; i < n; ++i) {
    const std::int64_t t = times[static_cast<std::size_t>(i)];
    if (t == 0) continue;
    const std::uint64_t d = t >= seconds ? static_cast<std::uint64_t>(t - seconds)
                                         : static_cast<std::uint64_t>(seconds - t);
    if (!found || d < best) {
      found = true;
      best = d;
      index = i;
    }
  }
  _showCrosshairOnBar(index);
}

void KLineController::showCrosshairAtLinkedTime(std::int64_t seconds, bool wholeDay) {
  if (_barCount() == 0) return;
  const bool wholeDays = isWholeDayTimeText(bars().back().ohlcv.time.toQString());
  const std::optional<int> index =
      linkedBarIndex(_barAligner().barTimes(), wholeDays, seconds, wholeDay);
  _showCrosshairOnBar(index.value_or(0));
}

bool KLineController::selectedBarIsWholeDay() const {
  const ChanBar *bar = _crosshairIndex ? getBar(*_crosshairIndex) : nullptr;
  return bar != nullptr && isWholeDayTimeText(bar->ohlcv.time.toQString());
}

void KLineController::_showCrosshairOnBar(int index) {
  const int n = static_cast<int>(_barCount());
  const int before = _scrollOffset;
  if (index < startIndex() || index >= endIndex()) {
    _scrollOffset =
        clampInt(std::int64_t(n) - 1 - index - _visibleCount / 2, 0, _largestScrollOffset());
  }
  _crosshairVisible = true;
  _crosshairX = timeScale(_chartWidth > 0 ? _chartWidth : 300.0).x(index);
  _crosshairY = 0;
  _crosshairIndex = index;
  if (_scrollOffset != before) {
    _clearHitTargets();
    _notifyListeners();
  }
  _bumpCrosshair();
}

void KLineController::_followCrosshairToItsSlot() {
  // The crosshair stays where it is on screen; the bar under it is the one
  // the window now shows there, so the read-out and its tags agree.
  const int n = static_cast<int>(_barCount());
  if (!_crosshairVisible || n == 0 || !(_chartWidth > 0)) return;
  const int index = clampedFloor(timeScale(_chartWidth).indexAt(_crosshairX), 0, n - 1);
  if (_crosshairIndex == index) return;
  _crosshairIndex = index;
  _bumpCrosshair();
}

void KLineController::hideCrosshair() {
  if (!_crosshairVisible && !_crosshairIndex) return;
  _crosshairVisible = false;
  _crosshairIndex.reset();
  _bumpCrosshair();
}

std::optional<std::int64_t> KLineController::selectedBarTimestamp() const {
  if (!_crosshairIndex) return std::nullopt;
  const ChanBar *bar = getBar(*_crosshairIndex);
  if (bar == nullptr) return std::nullopt;
  return barTimestamp(*bar);
}

// --- queries ---

const std::vector<OptDouble> &KLineController::getMA(int period) {
  const std::vector<ChanBar> &list = bars();
  const std::size_t n = list.size();
  if (period <= 0 || n < static_cast<std::size_t>(period)) {
    _maScratch.assign(n, OptDouble());
    return _maScratch;
  }
  MaColumn &col = _maCache[period];
  if (col.values.size() == n && col.validUpTo >= n) return col.values;
  col.values.resize(n);
  col.sums.resize(n);
  std::size_t i = std::min(col.validUpTo, n);
  double sum = i > 0 ? col.sums[i - 1] : 0;
  const std::size_t p = static_cast<std::size_t>(period);
  for (; i < n; ++i) {
    sum += list[i].ohlcv.close;
    if (i >= p) sum -= list[i - p].ohlcv.close;
    col.sums[i] = sum;
    col.values[i] = i + 1 >= p ? OptDouble(sum / period) : OptDouble();
  }
  col.validUpTo = n;
  return col.values;
}

OptDouble KLineController::cachedMA(int period, int index) const {
  const auto it = _maCache.find(period);
  if (it == _maCache.end() || index < 0 || std::size_t(index) >= it->second.validUpTo ||
      std::size_t(index) >= it->second.values.size())
    return OptDouble();
  return it->second.values[std::size_t(index)];
}

const ChanBar *KLineController::getBar(int index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= _displayBars.size()) return nullptr;
  return &_displayBars[static_cast<std::size_t>(index)];
}

// --- live price and reference ---

void KLineController::showLivePriceOnLastBar(double price) {
  if (!std::isfinite(price) || price <= 0) return;
  const std::vector<ChanBar> &list = bars();
  if (list.empty()) return;
  const ChanBar &last = list.back();
  const bool shownIsLast = _displayBars._live && _displayBars._liveIndex == list.size() - 1;
  const ChanBar &shown = shownIsLast ? *_displayBars._live : last;
  ChanBar live;
  live.high = last.high;
  live.low = last.low;
  live.isFinal = last.isFinal;
  live.index = last.index;
  live.ohlcv.time = last.ohlcv.time;
  live.ohlcv.open = last.ohlcv.open;
  live.ohlcv.volume = last.ohlcv.volume;
  live.ohlcv.dif = last.ohlcv.dif;
  live.ohlcv.dea = last.ohlcv.dea;
  live.ohlcv.macd = last.ohlcv.macd;
  live.ohlcv.high = std::max({last.ohlcv.high, shown.ohlcv.high, price});
  live.ohlcv.low = std::min({last.ohlcv.low, shown.ohlcv.low, price});
  live.ohlcv.close = price;
  _displayBars._live = std::move(live);
  _displayBars._liveIndex = list.size() - 1;
  _notifyListeners();
}

void KLineController::clearLivePrice() {
  if (!_displayBars._live) return;
  _displayBars._live.reset();
  _notifyListeners();
}

void KLineController::setReferenceOpenPrice(double price) {
  // An infinite reference would turn every percentage into NaN.
  const double value = std::isfinite(price) && price > 0 ? price : 0;
  if (value == _referenceOpenPrice) return;
  _referenceOpenPrice = value;
  if (_crosshairVisible) _bumpCrosshair();
}

// --- alerts ---

void KLineController::setAlerts(std::vector<PriceAlert> alerts) {
  _alerts = std::move(alerts);
  _notifyListeners();
}

void KLineController::previewAlertPrice(const QString &type, double price) {
  const auto it = std::find_if(_alerts.begin(), _alerts.end(),
                               [&type](const PriceAlert &a) { return a.type == type; });
  if (it == _alerts.end() || !(price > 0) || !std::isfinite(price) || it->price == price) return;
  std::vector<PriceAlert> copy = _alerts;
  copy[static_cast<std::size_t>(it - _alerts.begin())] = it->copyWith(price);
  _alerts = std::move(copy);
  _notifyListeners();
}

std::optional<double> KLineController::trySnapToZhongShu(double y) const {
  if (!_priceScale.spans()) return std::nullopt;
  std::optional<double> best;
  double bestDistance = 5;
  for (const ZsRect &r : *_zsRects) {
    for (const double candidate : {r.upper, (r.upper + r.lower) / 2, r.lower}) {
      const auto cy = priceToY(candidate);
      if (!cy) continue;
      const double d = std::abs(*cy - y);
      if (d < bestDistance) {
        bestDistance = d;
        best = candidate;
      }
    }
  }
  return best;
}

// --- hit targets ---

void KLineController::replaceRenderHitTargets(std::vector<ChartHitTarget> targets) {
  _renderHitTargets = targets.empty()
                          ? emptyShared<ChartHitTarget>()
                          : std::make_shared<const std::vector<ChartHitTarget>>(std::move(targets));
}

std::optional<ChartHitTarget> KLineController::hitTestRenderTarget(QPointF point) const {
  const ChartHitTarget *hit = hitTestTargets(*_renderHitTargets, point);
  if (hit == nullptr) return std::nullopt;
  return *hit;
}

}  // namespace pq
