// Strategy signal batches: the opportunities of all four levels of a code,
// validated whole before any level changes.

#include "data/store/chan_data_store.h"

#include "data/store/code_forms.h"
#include "wire/models/json_read.h"
#include "wire/models/kline_period.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace pq {

namespace bj = boost::json;

namespace {

// A batch-level number; nullopt when absent or not a number (a failed check,
// not a type error: the batch is dropped silently).
std::optional<double> batchNumber(const bj::object &obj, std::string_view key) {
  const bj::value *v = json::present(obj, key);
  // is_number accepts signed, unsigned and floating values alike, so 2 and 2.0 both read as 2.0.
  if (v == nullptr || !v->is_number()) return std::nullopt;
  return v->to_number<double>();
}

std::optional<std::int64_t> batchTruncated(const bj::object &obj, std::string_view key) {
  const std::optional<double> d = batchNumber(obj, key);
  // The range check must come before the cast, because converting a double outside the 64-bit
  // range is undefined; 9.2e18 lies just under 2^63. Fractions are cut toward zero: 3.7 gives 3,
  // and -0.5 gives 0, which then passes the callers' checks for negative values.
  if (!d || !std::isfinite(*d) || std::fabs(*d) >= 9.2e18) return std::nullopt;
  return static_cast<std::int64_t>(std::trunc(*d));
}

// Carries both forms of the code: storeCode builds the keys and is compared between batches, while
// code goes to _touchCode as it was sent.
struct BatchHeader {
  QString code;  // trimmed
  QString storeCode;
  std::int64_t revision = 0;
};

// Code (envelope first, then the body's "Code") and structure revision.
std::optional<BatchHeader> readHeader(const bj::object &batch, const std::optional<QString> &code) {
  BatchHeader h;
  h.code = code ? code->trimmed() : QString();
  // An envelope code of blanks alone counts as absent, so the body is still asked.
  if (h.code.isEmpty()) h.code = json::anyText(batch, "Code").trimmed();
  h.storeCode = normalizeCode(h.code);
  // A bare market prefix such as "sh" normalizes to an empty text and fails here, so no entry is
  // ever keyed without an instrument.
  if (h.storeCode.isEmpty()) return std::nullopt;
  const std::optional<std::int64_t> revision = batchTruncated(batch, "StructureRevision");
  if (!revision || *revision < 0) return std::nullopt;
  h.revision = *revision;
  return h;
}

// One parsed level held outside the store until the whole batch has passed. The key has the form
// of the _entries keys, for example "sh600000_2".
struct LevelResult {
  QString key;
  ChanSignalStrategyLevelData data;
};

// "Market" and "Levels" of a signal batch: exactly the four orders, each with
// the period of its order and valid opportunity lists.
std::optional<std::vector<LevelResult>> readLevels(const bj::object &batch,
                                                   const QString &storeCode) {
  const bj::value *market = batch.if_contains("Market");
  MarketKind kind;
  // The market decides which period each order must carry, so it has to be known before the levels
  // are read.
  if (market != nullptr && market->is_string() && market->get_string() == "Stock") {
    kind = MarketKind::stock;
  } else if (market != nullptr && market->is_string() && market->get_string() == "Futures") {
    kind = MarketKind::futures;
  } else {
    return std::nullopt;
  }
  const bj::value *levels = batch.if_contains("Levels");
  if (levels == nullptr || !levels->is_array()) return std::nullopt;

  std::vector<LevelResult> out;
  std::set<std::int64_t> seen;
  for (const bj::value &lv : levels->get_array()) {
    if (!lv.is_object()) return std::nullopt;
    const bj::object &level = lv.get_object();
    const std::optional<std::int64_t> order = batchTruncated(level, "Order");
    // The set refuses a repeated order. The range check must stay ahead of the period lookup
    // below, whose result is dereferenced without a test.
    if (!order || *order < 0 || *order > 3 || !seen.insert(*order).second) return std::nullopt;
    const QString period = json::anyText(level, "Period");
    if (period != periodForChanLevel(kind, static_cast<int>(*order))->code) return std::nullopt;
    // The level's period is passed down because each opportunity must repeat it. A level without
    // "Signals" hands over a null pointer, which the parser turns into a failure.
    std::optional<QList<ChanSignalOpportunity>> signalList =
        ChanDataStore::_parseChanOpportunities(level.if_contains("Signals"), period);
    if (!signalList) return std::nullopt;
    // A missing "CurrentSignals" repeats "Signals"; a present one (null
    // included) must itself be a list.
    const bj::value *current = level.if_contains("CurrentSignals");
    // The fallback copies signalList, so it has to happen before the move further down empties
    // that list.
    std::optional<QList<ChanSignalOpportunity>> currentList =
        current == nullptr ? signalList : ChanDataStore::_parseChanOpportunities(current, period);
    if (!currentList) return std::nullopt;

    LevelResult r;
    r.key = storeCode + QLatin1Char('_') + QString::number(*order);
    r.data.trendState = json::anyText(level, "TrendState", QStringLiteral("Unknown"));
    r.data.centerPhase = json::anyText(level, "CenterPhase", QStringLiteral("NoCenter"));
    r.data.signals = std::move(*signalList);
    r.data.currentSignals = std::move(*currentList);
    out.push_back(std::move(r));
  }
  // Orders are unique and lie within 0 to 3 by now, so a count of four proves that each is there
  // once, in whatever sequence they came. Three levels fail the whole batch.
  if (out.size() != 4) return std::nullopt;
  return out;
}

// The version must match exactly: for version 2, a missing value, 1 or 2.5 all fail.
bool hasContractVersion(const bj::object &obj, double version) {
  const std::optional<double> v = batchNumber(obj, "ContractVersion");
  return v && *v == version;
}

// Defines what counts as a visible difference between two opportunities: id, status, label and
// trigger time. The prices take no part, so two that differ only in triggerPrice compare as equal.
QString opportunityFingerprint(const ChanSignalOpportunity &o) {
  return o.id + QLatin1Char('/') + o.status + QLatin1Char('/') + o.shortLabel() + QLatin1Char('/') +
         (o.triggerTime ? json::isoText(*o.triggerTime) : QStringLiteral("null"));
}

// Order matters: the same opportunities in another sequence give another text. An empty list gives
// an empty text.
QString fingerprints(const QList<ChanSignalOpportunity> &list) {
  QStringList parts;
  parts.reserve(list.size());
  for (const ChanSignalOpportunity &o : list) parts.append(opportunityFingerprint(o));
  return parts.join(QLatin1Char('|'));
}

}  // namespace

// All or nothing: a single bad element rejects the list, and the callers then reject their batch.
// An empty array is valid and yields an empty list, which is distinct from nullopt.
std::optional<QList<ChanSignalOpportunity>> ChanDataStore::_parseChanOpportunities(
    const bj::value *raw, const QString &period) {
  if (raw == nullptr || !raw->is_array()) return std::nullopt;
  QList<ChanSignalOpportunity> out;
  out.reserve(static_cast<qsizetype>(raw->get_array().size()));
  for (const bj::value &v : raw->get_array()) {
    if (!v.is_object()) return std::nullopt;
    ChanSignalOpportunity o = ChanSignalOpportunity::fromJson(v.get_object());
    // Infinite or NaN prices, a missing trigger time and a period other than the level's all fail
    // here, so stored opportunities can be used without testing these again.
    const bool valid =
        !o.id.isEmpty() && o.period == period && o.triggerTime.has_value() &&
        std::isfinite(o.triggerPrice) && std::isfinite(o.invalidationPrice) &&
        (o.direction == QLatin1String("Buy") || o.direction == QLatin1String("Sell")) &&
        (o.status == QLatin1String("Candidate") || o.status == QLatin1String("Confirmed"));
    if (!valid) return std::nullopt;
    out.append(std::move(o));
  }
  return out;
}

// Applies a batch that carries a single strategy. Every check returns before the first write, so a
// rejected batch leaves entries, revisions and listeners untouched.
void ChanDataStore::handleChanSignalBatchV2(const bj::value &rawBody,
                                            const std::optional<QString> &code) {
  // body may refer to decoded, so decoded has to live as long as the batch is read.
  bj::value decoded;
  const bj::value &body = ensureParsed(rawBody, decoded);
  if (!body.is_object()) return;
  const bj::object &batch = body.get_object();
  if (!hasContractVersion(batch, 2)) return;
  const std::optional<BatchHeader> header = readHeader(batch, code);
  if (!header) return;
  // "Market" and "Levels" are checked with the levels below; an older
  // revision is dropped before any opportunity is read.
  if (const bj::value *market = batch.if_contains("Market");
      market == nullptr || !market->is_string() ||
      (market->get_string() != "Stock" && market->get_string() != "Futures")) {
    return;
  }
  const auto last = _signalStructureRevisions.constFind(header->storeCode);
  // Only a lower revision is dropped. With 5 stored, 4 is ignored while 5 and 6 are applied, so a
  // batch can be sent again for the same structure.
  if (last != _signalStructureRevisions.constEnd() && header->revision < *last) return;
  std::optional<std::vector<LevelResult>> levels = readLevels(batch, header->storeCode);
  if (!levels) return;

  const ChanSignalStrategyDescriptor &standard = ChanSignalStrategyDescriptor::standardStructure();
  for (LevelResult &level : *levels) {
    ChanDataEntry &entry = _entries[level.key];
    entry.trendState = level.data.trendState;
    entry.centerPhase = level.data.centerPhase;
    entry.structureOpportunities = level.data.signals;
    entry.currentStructureOpportunities = level.data.currentSignals;
    // The standard strategy replaces whatever list an earlier multi-strategy batch left, keeping
    // list, default id and results in agreement.
    entry.signalStrategies = {standard};
    entry.defaultSignalStrategyId = standard.id;
    // level.data is moved from here, so the copies into the entry's own fields must come first.
    entry.signalStrategyResults = {{standard.id, std::move(level.data)}};
    _revisions[level.key] += 1;
  }
  // This revision is shared with the multi-strategy handler: a batch of either kind can make an
  // older one of the other kind stale.
  _signalStructureRevisions[header->storeCode] = header->revision;
  _touchCode(header->code);
  // Listeners are told once, after all four levels are written, so they never see a mix of old and
  // new levels from this batch.
  _notifyListeners();
}

// Applies a batch in which several strategies each bring a full version 2 signal batch. Results
// are gathered per level key in perKey and written only when every declared strategy covers all
// four levels for one code and one revision.
void ChanDataStore::handleChanStrategySignalBatchV1(const bj::value &rawBody,
                                                    const std::optional<QString> &code) {
  bj::value decoded;
  const bj::value &body = ensureParsed(rawBody, decoded);
  if (!body.is_object()) return;
  const bj::object &batch = body.get_object();
  if (!hasContractVersion(batch, 1)) return;
  const bj::value *strategiesRaw = batch.if_contains("Strategies");
  const bj::value *resultsRaw = batch.if_contains("Results");
  if (strategiesRaw == nullptr || !strategiesRaw->is_array() || resultsRaw == nullptr ||
      !resultsRaw->is_array()) {
    return;
  }

  QList<ChanSignalStrategyDescriptor> strategies;
  QSet<QString> ids;
  for (const bj::value &s : strategiesRaw->get_array()) {
    if (!s.is_object()) return;
    ChanSignalStrategyDescriptor d = ChanSignalStrategyDescriptor::fromJson(s.get_object());
    // Ids must be unique because they key the results and are counted against them below.
    if (d.id.isEmpty() || d.displayName.isEmpty() || ids.contains(d.id)) return;
    ids.insert(d.id);
    strategies.append(std::move(d));
  }
  // The sort is stable, so strategies with the same sortOrder keep the sequence in which they were
  // sent.
  std::stable_sort(strategies.begin(), strategies.end(),
                   [](const auto &a, const auto &b) { return a.sortOrder < b.sortOrder; });
  const QString defaultId = json::anyText(batch, "DefaultStrategyId");
  if (strategies.isEmpty() || !ids.contains(defaultId)) return;

  std::optional<BatchHeader> batchHeader;
  QSet<QString> seenResults;
  QStringList keyOrder;
  QHash<QString, QMap<QString, ChanSignalStrategyLevelData>> perKey;
  for (const bj::value &r : resultsRaw->get_array()) {
    if (!r.is_object()) return;
    const bj::object &result = r.get_object();
    const QString strategyId = json::anyText(result, "StrategyId");
    // A result for an undeclared strategy, or a second one for the same strategy, rejects the
    // batch.
    if (!ids.contains(strategyId) || seenResults.contains(strategyId)) return;
    seenResults.insert(strategyId);
    const bj::value *embedded = result.if_contains("SignalBatch");
    if (embedded == nullptr || !embedded->is_object()) return;
    const bj::object &signalBatch = embedded->get_object();
    if (!hasContractVersion(signalBatch, 2)) return;
    const std::optional<BatchHeader> header = readHeader(signalBatch, code);
    if (!header) return;
    // The first result sets the code and revision that the others must match. Normalized codes are
    // compared, so "SH600000" and "600000" agree.
    if (!batchHeader) {
      batchHeader = header;
    } else if (header->storeCode != batchHeader->storeCode ||
               header->revision != batchHeader->revision) {
      return;
    }
    std::optional<std::vector<LevelResult>> levels = readLevels(signalBatch, header->storeCode);
    if (!levels) return;
    for (LevelResult &level : *levels) {
      // QHash has no fixed iteration order, so keyOrder remembers the keys as they were first met.
      if (!perKey.contains(level.key)) keyOrder.append(level.key);
      perKey[level.key].insert(strategyId, std::move(level.data));
    }
  }
  const auto resultCount = static_cast<qsizetype>(resultsRaw->get_array().size());
  // Each seen id is declared and unique, so equal counts mean that no strategy lacks a result.
  // With two strategies and one result, the batch stops here.
  if (seenResults.size() != strategies.size() || resultCount != strategies.size()) return;
  if (keyOrder.size() != 4) return;
  for (const QString &key : keyOrder) {
    if (perKey[key].size() != strategies.size()) return;
  }
  // batchHeader is set by now: the strategy list is not empty and the counts matched, so at least
  // one result was read.
  const auto last = _signalStructureRevisions.constFind(batchHeader->storeCode);
  if (last != _signalStructureRevisions.constEnd() && batchHeader->revision < *last) return;

  for (const QString &key : keyOrder) {
    const QMap<QString, ChanSignalStrategyLevelData> &results = perKey[key];
    // On a const QMap, operator[] returns a value and inserts nothing; the const reference keeps
    // that value alive for this pass. The default id is present because each key holds a result
    // for every strategy.
    const ChanSignalStrategyLevelData &chosen = results[defaultId];
    ChanDataEntry &entry = _entries[key];
    // The entry's own trend, phase and opportunity fields mirror the default strategy, while
    // signalStrategyResults keeps them all.
    entry.trendState = chosen.trendState;
    entry.centerPhase = chosen.centerPhase;
    entry.structureOpportunities = chosen.signals;
    entry.currentStructureOpportunities = chosen.currentSignals;
    entry.signalStrategies = strategies;
    entry.defaultSignalStrategyId = defaultId;
    entry.signalStrategyResults = results;
    _revisions[key] += 1;
  }
  _signalStructureRevisions[batchHeader->storeCode] = batchHeader->revision;
  _touchCode(batchHeader->code);
  _notifyListeners();
}

// Joins everything that _strategyResultsDiffer compares, so a field left out here cannot make two
// strategies differ.
QString ChanDataStore::_strategyResultFingerprint(const ChanSignalStrategyLevelData &data) {
  return data.trendState + QLatin1Char(';') + data.centerPhase + QLatin1Char(';') +
         fingerprints(data.signals) + QLatin1Char(';') + fingerprints(data.currentSignals);
}

bool ChanDataStore::_strategyResultsDiffer(const std::optional<ChanData> &snapshot) {
  // Fewer than two results cannot differ, and this test also guarantees that first() has an
  // element.
  if (!snapshot || snapshot->signalStrategyResults.size() < 2) return false;
  const QString first = _strategyResultFingerprint(snapshot->signalStrategyResults.first());
  for (const ChanSignalStrategyLevelData &data : snapshot->signalStrategyResults) {
    // Comparing with the first result is enough: if all equal it, they equal each other.
    if (_strategyResultFingerprint(data) != first) return true;
  }
  return false;
}

}  // namespace pq
