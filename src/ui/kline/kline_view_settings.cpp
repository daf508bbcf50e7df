#include "ui/kline/kline_view_settings.h"

#include "core/storage/storage_service.h"
#include "wire/json_text.h"
#include "wire/models/json_read.h"

#include <algorithm>
#include <cmath>

namespace pq {
namespace {

namespace bj = boost::json;

struct PeriodKeys {
  const char *period;
  const char *period2;
  const char *defaultPeriod;
  const char *defaultPeriod2;
  const char *intraday;  // the main chart shows 分时 rather than its period
};

PeriodKeys periodKeys(MarketKind market) {
  return market == MarketKind::futures
             ? PeriodKeys{"futuresPeriod", "futuresPeriod2", "15s", "1m", "futuresIntraday"}
             : PeriodKeys{"period", "period2", "1d", "5m", "intraday"};
}

QString text(const bj::object &o, const char *key, const char *fallback) {
  const auto *v = o.if_contains(key);
  return v && v->is_string() ? json::fromUtf8(v->get_string()) : QString::fromLatin1(fallback);
}

// Only the value true turns a switch on; only false turns a default-on one off.
bool flag(const bj::object &o, const char *key, bool fallback) {
  const auto *v = o.if_contains(key);
  if (!v || !v->is_bool()) return fallback;
  return v->get_bool();
}

std::optional<double> number(const bj::object &o, const char *key) {
  const auto *v = o.if_contains(key);
  if (!v || !v->is_number()) return std::nullopt;
  const double d = v->to_number<double>();
  return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
}

}  // namespace

QString dualViewModeName(DualViewMode mode) {
  switch (mode) {
    case DualViewMode::vertical:
      return QStringLiteral("vertical");
    case DualViewMode::horizontal:
      return QStringLiteral("horizontal");
    case DualViewMode::none:
      break;
  }
  return QStringLiteral("none");
}

KLineViewSettings KLineViewSettings::fromJson(const bj::object &o, MarketKind market) {
  const PeriodKeys keys = periodKeys(market);
  KLineViewSettings s;
  s.period = text(o, keys.period, keys.defaultPeriod);
  s.period2 = text(o, keys.period2, keys.defaultPeriod2);
  s.intraday = flag(o, keys.intraday, false);
  const QString mode = text(o, "dualViewMode", "none");
  s.dualViewMode = mode == QLatin1String("vertical")     ? DualViewMode::vertical
                   : mode == QLatin1String("horizontal") ? DualViewMode::horizontal
                                                         : DualViewMode::none;
  s.crosshairLinked = flag(o, "crosshairLinked", false);
  s.splitRatio = std::clamp(number(o, "splitRatio").value_or(0.5), kMinSplitRatio, kMaxSplitRatio);
  s.showGap = flag(o, "showGap", false);
  s.showGridPrice = flag(o, "showGridPrice", false);
  s.showHigherLevelBi = flag(o, "showHigherLevelBi", false);
  s.showLowerLevelBi = flag(o, "showLowerLevelBi", false);
  s.showBi = flag(o, "showBi", true);
  s.showZhongShu = flag(o, "showZhongShu", true);
  s.subIndicator = text(o, "subIndicator", "macd") == QLatin1String("vol") ? SubIndicator::vol
                                                                           : SubIndicator::macd;
  if (const auto n = number(o, "visibleCount")) s.visibleCount = int(std::lround(*n));
  s.signalStrategyId = text(o, "signalStrategyId", "");
  // Older objects have no such key: folded, the charts get the room.
  s.detailExpanded = flag(o, "detailExpanded", false);
  return s;
}

bj::object KLineViewSettings::mergeInto(const bj::object &stored, MarketKind market) const {
  const PeriodKeys keys = periodKeys(market);
  bj::object out;
  out[keys.period] = json::toJsonString(period);
  out["dualViewMode"] = json::toJsonString(dualViewModeName(dualViewMode));
  out[keys.period2] = json::toJsonString(period2);
  out["crosshairLinked"] = crosshairLinked;
  out["splitRatio"] = splitRatio;
  out["showGap"] = showGap;
  out["showGridPrice"] = showGridPrice;
  out["showHigherLevelBi"] = showHigherLevelBi;
  out["showLowerLevelBi"] = showLowerLevelBi;
  out["showBi"] = showBi;
  out["showZhongShu"] = showZhongShu;
  out["subIndicator"] = subIndicator == SubIndicator::vol ? "vol" : "macd";
  if (visibleCount) out["visibleCount"] = *visibleCount;
  out["signalStrategyId"] = json::toJsonString(signalStrategyId);
  out[keys.intraday] = intraday;
  out["detailExpanded"] = detailExpanded;
  // The other market's periods, and whatever else was stored, stay.
  for (const auto &[key, value] : stored)
    if (!out.contains(key)) out[key] = value;
  return out;
}

std::optional<bj::object> KLineViewSettings::load() {
  return StorageService::getJson(storageKey);
}

void KLineViewSettings::save(MarketKind market) const {
  const bj::object merged = mergeInto(load().value_or(bj::object{}), market);
  StorageService::set(storageKey, json::fromUtf8(bj::serialize(merged)));
}

}  // namespace pq
