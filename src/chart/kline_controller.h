#pragma once

#include "chart/bi_point_bar_aligner.h"
#include "chart/chan_overlay.h"
#include "chart/chart_hit_target.h"
#include "chart/chart_scales.h"
#include "chart/gap_detector.h"
#include "chart/kline_chart_config.h"
#include "wire/models/kline_chan.h"
#include "wire/models/opt_double.h"
#include "wire/models/price_alert.h"
#include "wire/util/listener_list.h"

#include <QPointF>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace pq {

class KLineControllerTestPeer;

// The bars as painted: the snapshot's bars, the last one possibly carrying
// the live price. A view over the snapshot's list, not a copy of it.
class DisplayBars {
 public:
  std::size_t size() const { return _bars ? _bars->size() : 0; }
  bool empty() const { return size() == 0; }
  const ChanBar &operator[](std::size_t i) const {
    return _live && i == _liveIndex ? *_live : (*_bars)[i];
  }
  const ChanBar &back() const { return (*this)[size() - 1]; }
  bool hasLivePrice() const { return _live.has_value(); }

 private:
  friend class KLineController;
  const std::vector<ChanBar> *_bars = nullptr;
  std::optional<ChanBar> _live;
  std::size_t _liveIndex = 0;
};

// Own-level structures placed on this chart's bars by exact bar time, with
// the ids of the hit targets the painter registers for them. Rebuilt when the
// bars or the structures change, never while painting.
struct OwnLevelPlacement {
  std::vector<int> pointBar;  // per bi point; -1 when its time is no bar's time
  std::vector<QString> fractalIds;
  std::vector<QString> reasonIds;
  std::vector<QString> biLabelIds;  // stroke from point k to k + 1
  std::vector<int> zsStart;         // per pivot; -1 unless both ends are bar times
  std::vector<int> zsEnd;
  std::vector<QString> centerIds;
  std::vector<QString> signalIds;  // per aligned structure opportunity
};

// The view model of one candlestick chart: the snapshot of one code and
// period, the visible window, the crosshair, the live price, alerts, display
// switches, and what is derived from the bars. Tells its listeners after
// every change that needs the chart repainted; crosshair moves are told
// separately, so only the crosshair layer repaints for them.
class KLineController {
 public:
  static constexpr int kMinVisibleCount = 20;
  static constexpr int kMaxVisibleCount = 300;
  static constexpr int kDefaultVisibleCount = 80;
  // More bars than this and gap detection leaves the UI thread.
  static constexpr int kBackgroundGapThreshold = 200;

  KLineController();
  ~KLineController();
  KLineController(const KLineController &) = delete;
  KLineController &operator=(const KLineController &) = delete;

  // --- data in ---
  void setChanData(const ChanData &data, std::optional<std::int64_t> barRevision = std::nullopt,
                   std::optional<QString> dataKey = std::nullopt);
  void setCrossLevelStructureSources(const std::optional<ChanData> &higherData,
                                     const QString &higherKey,
                                     const std::optional<ChanData> &lowerData,
                                     const QString &lowerKey, bool matchByDate);
  void updateConfig(const KLineChartConfig &config);
  void setAlerts(std::vector<PriceAlert> alerts);
  void setReferenceOpenPrice(double price);
  void showLivePriceOnLastBar(double price);
  void clearLivePrice();

  // --- switches ---
  void toggleBi();
  void toggleZhongShu();
  void toggleGridPrice();
  void toggleHigherLevelBi();
  void toggleLowerLevelBi();
  void toggleSubIndicator();
  void toggleMA(int period);
  void toggleGap();

  // --- window and coordinates ---
  int visibleCount() const { return _visibleCount; }
  void setVisibleCount(int n);
  int scrollOffset() const { return _scrollOffset; }
  // Clamped to the largest offset; listeners are not told.
  void setScrollOffset(int offset);
  void zoom(double factor);
  void scroll(double dx, double slotWidth);
  void scrollToEnd(bool notify = true);
  int startIndex() const;
  int endIndex() const;
  int actualVisibleCount() const { return endIndex() - startIndex(); }
  std::optional<int> indexFromX(double x, double width, double slotWidth) const;
  std::optional<double> yToPrice(double y) const;
  // The inverse of yToPrice; none while the layout is degenerate.
  std::optional<double> priceToY(double price) const;
  // The painted layout handed back; its plot width is the one a crosshair
  // placed by time lays its slots on.
  void updatePaintLayout(double plotTop, double plotHeight, double minPrice, double maxPrice,
                         double chartWidth = 0);
  double plotTop() const { return _priceScale.top; }
  double plotHeight() const { return _priceScale.height; }
  double minPrice() const { return _priceScale.min; }
  double maxPrice() const { return _priceScale.max; }
  const PriceScale &priceScale() const { return _priceScale; }
  // The slots of the visible bars across a plot `width` wide.
  TimeScale timeScale(double width) const {
    return TimeScale::fit(startIndex(), actualVisibleCount(), width);
  }

  // Where the last full paint left room for the value legends (chart-local);
  // none where a legend did not fit. The crosshair layer draws them there.
  struct LegendPlaces {
    std::optional<QRectF> price;
    std::optional<QRectF> sub;
    bool operator==(const LegendPlaces &) const = default;
  };
  void setLegendPlaces(LegendPlaces places) { _legendPlaces = places; }
  const LegendPlaces &legendPlaces() const { return _legendPlaces; }

  // --- crosshair ---
  void showCrosshairAt(double x, double y, double width);
  void showCrosshairAtTimestamp(std::int64_t seconds);
  // Links this chart's crosshair to another chart's bar at `seconds`: by
  // trading day where either side's bars are whole days, else onto the bar
  // whose span holds it (see linkedBarIndex).
  void showCrosshairAtLinkedTime(std::int64_t seconds, bool wholeDay);
  // Whether the bar under the crosshair stands for a whole day.
  bool selectedBarIsWholeDay() const;
  void hideCrosshair();
  bool crosshairVisible() const { return _crosshairVisible; }
  double crosshairX() const { return _crosshairX; }
  double crosshairY() const { return _crosshairY; }
  std::optional<int> crosshairIndex() const { return _crosshairIndex; }
  double chartWidth() const { return _chartWidth; }
  std::optional<std::int64_t> selectedBarTimestamp() const;
  std::int64_t crosshairRevision() const { return _crosshairRevision; }
  [[nodiscard]] ListenerRemover addCrosshairListener(std::function<void()> listener);

  // --- queries ---
  const std::vector<OptDouble> &getMA(int period);
  // The moving average of `period` at bar `index` as last computed by getMA
  // (a full paint computes those it draws); none when not computed or absent.
  OptDouble cachedMA(int period, int index) const;
  // From displayBars; nullptr when out of range. Valid until the bars change.
  const ChanBar *getBar(int index) const;
  const std::vector<ClientGap> &gaps() const { return _gaps; }

  const std::optional<ChanData> &chanData() const { return _chanData; }
  const std::vector<ChanBar> &bars() const;
  const DisplayBars &displayBars() const { return _displayBars; }
  const KLineChartConfig &config() const { return _config; }
  std::int64_t barRevision() const { return _barRevision; }
  const std::optional<QString> &dataKey() const { return _dataKey; }
  std::int64_t gapGeneration() const { return _gapGeneration; }
  double referenceOpenPrice() const { return _referenceOpenPrice; }
  bool matchByDate() const { return _matchByDate; }
  const QString &higherLevelSourceKey() const { return _higherLevelSourceKey; }
  const QString &lowerLevelSourceKey() const { return _lowerLevelSourceKey; }

  const std::vector<BiPoint> &biPoints() const { return *_biPoints; }
  const std::vector<ZsRect> &zsRects() const { return *_zsRects; }
  const std::vector<GridLine> &gridLines() const { return *_gridLines; }
  const std::vector<BiPoint> &higherLevelBiPoints() const { return *_higherLevelBiPoints; }
  const std::vector<BiPoint> &lowerLevelBiPoints() const { return *_lowerLevelBiPoints; }
  const std::vector<ZsRect> &lowerLevelZsRects() const { return *_lowerLevelZsRects; }
  const std::vector<AlignedBiPoint> &alignedHigherLevelBi() const { return _alignedHigherLevelBi; }
  const std::vector<AlignedBiPoint> &alignedLowerLevelBi() const { return _alignedLowerLevelBi; }
  const std::vector<AlignedZsRect> &alignedLowerLevelZs() const { return _alignedLowerLevelZs; }
  const std::vector<AlignedChanSignalOpportunity> &alignedSignals() const {
    return _alignedSignals;
  }
  const OwnLevelPlacement &ownLevelPlacement() const { return _placement; }
  // The bar whose time is exactly `seconds`, from the time table built once
  // per bar revision.
  std::optional<int> barIndexAtTime(std::int64_t seconds) const;
  // Bars that carry a confirmed-gap marker, ascending.
  const std::vector<int> &confirmedGapMarkers();

  // --- alerts ---
  const std::vector<PriceAlert> &alerts() const { return _alerts; }
  void previewAlertPrice(const QString &type, double price);
  std::optional<double> trySnapToZhongShu(double y) const;

  // --- hit targets ---
  void replaceRenderHitTargets(std::vector<ChartHitTarget> targets);
  const std::vector<ChartHitTarget> &renderHitTargets() const { return *_renderHitTargets; }
  std::optional<ChartHitTarget> hitTestRenderTarget(QPointF point) const;

  // --- change notification ---
  [[nodiscard]] ListenerRemover addListener(std::function<void()> listener);
  void dispose();

 private:
  friend class KLineControllerTestPeer;
  struct MaColumn;
  struct BarColumns;
  struct LifeToken;

  std::size_t _barCount() const { return bars().size(); }
  int _largestScrollOffset() const;
  void _notifyListeners();
  void _bumpCrosshair();
  // Puts the crosshair on a bar, scrolling it to the middle when off screen.
  void _showCrosshairOnBar(int index);
  // After the window moved: the bar under the crosshair's x.
  void _followCrosshairToItsSlot();
  void _clearHitTargets();

  // First index at which `bars` differ from the columns last seen (0 for
  // another series), after refreshing the columns; none when nothing changed.
  std::optional<std::size_t> _refreshColumns(bool sameSeries);
  BiPointBarAligner &_barAligner() const;
  void _realignCrossLevel(bool incremental);
  void _updateOverlays();
  void _updatePlacement(bool incremental);
  void _alignSignals();
  void _startBackgroundGapDetection(const std::vector<double> &highs,
                                    const std::vector<double> &lows);
  std::shared_ptr<GapInput> _gapInputBuffer();
  void _applyGapResult(std::int64_t generation, std::vector<ClientGap> gaps);
  void _detectGapsNow();

  std::optional<ChanData> _chanData;
  DisplayBars _displayBars;
  int _visibleCount = kDefaultVisibleCount;
  int _scrollOffset = 0;

  bool _crosshairVisible = false;
  double _crosshairX = 0;
  double _crosshairY = 0;
  std::optional<int> _crosshairIndex;
  double _chartWidth = 0;
  std::int64_t _crosshairRevision = 0;

  KLineChartConfig _config;

  // Derived lists are shared with the source list they came from, so a
  // snapshot that carries the same fractal list reuses them.
  std::shared_ptr<const std::vector<BiPoint>> _biPoints;
  std::shared_ptr<const std::vector<ZsRect>> _zsRects;
  std::shared_ptr<const std::vector<GridLine>> _gridLines;
  std::shared_ptr<const std::vector<ChanFractal>> _biPointsSource;
  std::shared_ptr<const std::vector<ChanZhongShu>> _zsRectsSource;
  ChanGridPayload _gridLinesSource;
  bool _gridLinesParsed = false;

  std::shared_ptr<const std::vector<BiPoint>> _higherLevelBiPoints;
  std::shared_ptr<const std::vector<BiPoint>> _lowerLevelBiPoints;
  std::shared_ptr<const std::vector<ZsRect>> _lowerLevelZsRects;
  std::vector<AlignedBiPoint> _alignedHigherLevelBi;
  std::vector<AlignedBiPoint> _alignedLowerLevelBi;
  std::vector<AlignedZsRect> _alignedLowerLevelZs;
  std::vector<AlignedChanSignalOpportunity> _alignedSignals;
  QList<ChanSignalOpportunity> _signalSource;
  std::vector<std::int64_t> _signalSeconds;
  bool _signalsDirty = true;
  std::vector<ClientGap> _gaps;
  OwnLevelPlacement _placement;
  std::vector<int> _confirmedGapMarkers;
  bool _confirmedGapMarkersDirty = true;

  QString _higherLevelSourceKey;
  QString _lowerLevelSourceKey;
  bool _matchByDate = false;
  // Built lazily, also from const queries.
  mutable std::unique_ptr<BiPointBarAligner> _aligner;
  mutable bool _loggedUnorderedBars = false;

  std::vector<PriceAlert> _alerts;
  double _referenceOpenPrice = 0;
  PriceScale _priceScale;
  LegendPlaces _legendPlaces;

  std::map<int, MaColumn> _maCache;
  std::vector<OptDouble> _maScratch;
  std::unique_ptr<BarColumns> _columns;
  std::int64_t _barRevision = -1;
  std::optional<QString> _dataKey;
  std::int64_t _gapGeneration = 0;
  std::shared_ptr<GapInput> _gapInput;  // the copy handed to the worker
  std::shared_ptr<const std::vector<ChartHitTarget>> _renderHitTargets;

  ListenerList<> _listeners;
  ListenerList<> _crosshairListeners;
  std::shared_ptr<LifeToken> _life;
};

}  // namespace pq
