/*
 * Turns the server's JSON records of bars, turning points, pivots and signals into value structs
 * and back, and chooses which strategy's result a snapshot shows. Reading is nested: a pivot reads
 * fractals, a fractal reads its middle bar, and a bar reads its raw market payload. A type error
 * deep inside therefore leaves through the outermost fromJson, and no half-read record is
 * returned. The ChanData methods touch no JSON: they look up results by strategy id and hand back
 * changed copies, leaving the snapshot they are called on as it was.
 */
#include "wire/models/kline_chan.h"

#include "wire/models/json_read.h"

namespace pq {

namespace {

namespace bj = boost::json;

// Stands in for an absent nested object, so the nested reader still runs and fills in its own
// defaults. Being static, it can be bound by reference next to a real object without copying
// either.
const bj::object &emptyObject() {
  static const bj::object empty;
  return empty;
}

// An absent value leaves its key out instead of writing null. The test is for presence, so a value
// of 0 is still written.
void putOptional(bj::object &out, std::string_view key, OptDouble value) {
  if (value) out[key] = *value;
}

void putOptional(bj::object &out, std::string_view key, const std::optional<double> &value) {
  if (value) out[key] = *value;
}

// The key is written even when the text is empty, unlike the optional numbers above.
void putText(bj::object &out, std::string_view key, const QString &value) {
  out[key] = json::toJsonString(value);
}

}  // namespace

// --- MarketOhlcvPayload ---

MarketOhlcvPayload MarketOhlcvPayload::fromJson(const bj::object &obj) {
  MarketOhlcvPayload p;
  // The time goes to BarTime as the raw bytes of the JSON text, with no QString in between. An
  // absent key keeps the default time.
  if (const bj::value *v = json::present(obj, "I")) {
    if (!v->is_string()) json::throwTypeError("I", "a text");
    const bj::string &s = v->get_string();
    p.time = BarTime(std::string_view(s.data(), s.size()));
  }
  p.open = json::number(obj, "O");
  p.high = json::number(obj, "H");
  p.low = json::number(obj, "L");
  p.close = json::number(obj, "C");
  p.volume = json::number(obj, "Vl");
  // A missing price or volume above becomes 0, but a missing indicator stays absent, so a real 0
  // can be told from no value.
  p.dif = json::optNumber(obj, "D");
  p.dea = json::optNumber(obj, "A");
  p.macd = json::optNumber(obj, "V");
  return p;
}

bj::object MarketOhlcvPayload::toJson() const {
  bj::object out(9);  // room for every key: no growing on the way
  const std::string_view t = time.view();
  out["I"] = bj::string_view(t.data(), t.size());
  out["O"] = open;
  out["H"] = high;
  out["L"] = low;
  out["C"] = close;
  out["Vl"] = volume;
  putOptional(out, "D", dif);
  putOptional(out, "A", dea);
  putOptional(out, "V", macd);
  return out;
}

// --- ChanBar ---

ChanBar ChanBar::fromJson(const bj::object &obj) {
  ChanBar bar;
  bar.high = json::number(obj, "H");
  bar.low = json::number(obj, "L");
  const bj::object *b = json::optObject(obj, "B");
  // Without "B" the bar gets a payload of defaults rather than failing.
  bar.ohlcv = MarketOhlcvPayload::fromJson(b ? *b : emptyObject());
  // The same letters mean other things one level down: here "C" is a boolean and "I" an integer,
  // while inside "B" they are the close price and the time text.
  bar.isFinal = json::boolean(obj, "C");
  bar.index = json::integer(obj, "I");
  return bar;
}

bj::object ChanBar::toJson() const {
  bj::object out(5);
  out["H"] = high;
  out["L"] = low;
  out["B"] = ohlcv.toJson();
  out["C"] = isFinal;
  out["I"] = index;
  return out;
}

// --- ChanFractal ---

double ChanFractal::price() const {
  // Only an absent price falls through; a server price of 0 is returned as it is. For example,
  // type 4 with no price, a bar high of 0 and a traded high of 12.5 gives 12.5.
  if (effectivePrice) return *effectivePrice;
  return isTop() ? middleBar.effectiveHigh() : middleBar.effectiveLow();
}

ChanFractal ChanFractal::fromJson(const bj::object &obj) {
  ChanFractal f;
  f.fractalType = json::integer(obj, "C1");
  const bj::object *k2 = json::optObject(obj, "K2");
  f.middleBar = ChanBar::fromJson(k2 ? *k2 : emptyObject());
  f.upward = json::boolean(obj, "Q");
  f.structureFlag = json::internedText(obj, "S");
  f.reasonCode = json::internedText(obj, "F");
  f.changeLog = json::internedText(obj, "F1");
  // The one key here that takes a value of whatever kind: a text is interned, a number 3 becomes
  // "3", a container becomes compact JSON. It must be looked at before internedText is called,
  // which would throw for a value that is not a text.
  const boost::json::value *ex = json::present(obj, "EX");
  f.reasonText = ex == nullptr     ? QString()
                 : ex->is_string() ? json::internedText(obj, "EX")
                                   : json::valueToText(*ex);
  f.macdDivergence = json::optBoolean(obj, "H");
  f.macdInfo = json::optText(obj, "S3");
  f.gapFormed = json::boolean(obj, "G1");
  f.gapBarId = json::internedText(obj, "G3");
  f.effectivePrice = json::optNumber(obj, "EffectivePrice");
  // Carried by the server but not kept; their kinds are still checked.
  json::optText(obj, "C");
  json::optText(obj, "M");
  // Both side bars are read only for the exception a wrong kind raises; the results are dropped.
  for (const char *key : {"K1", "K3"}) {
    if (const bj::object *side = json::optObject(obj, key)) ChanBar::fromJson(*side);
  }
  return f;
}

// Not a full mirror of the reader: "C", "M", "K1" and "K3" are not kept and so cannot be written,
// and an "EX" that arrived as another kind goes out as text.
bj::object ChanFractal::toJson() const {
  bj::object out;
  out["C1"] = fractalType;
  out["K2"] = middleBar.toJson();
  out["Q"] = upward;
  putText(out, "S", structureFlag);
  putText(out, "F", reasonCode);
  putText(out, "F1", changeLog);
  putText(out, "EX", reasonText);
  // Tests whether the flag is set, not its value, so a known false is written too.
  if (macdDivergence) out["H"] = *macdDivergence;
  if (macdInfo) putText(out, "S3", *macdInfo);
  out["G1"] = gapFormed;
  putText(out, "G3", gapBarId);
  putOptional(out, "EffectivePrice", effectivePrice);
  return out;
}

// --- ChanZhongShu ---

ChanZhongShu ChanZhongShu::fromJson(const bj::object &obj) {
  ChanZhongShu z;
  if (const bj::array *list = json::optArray(obj, "zsLst")) {
    z.members.reserve(list->size());
    for (const bj::value &m : *list) {
      // A null element is an error as well, although a null under the key itself counts as an
      // absent list.
      if (!m.is_object()) json::throwTypeError("zsLst", "a list of objects");
      z.members.push_back(ChanFractal::fromJson(m.get_object()));
    }
  }
  // An empty object still gives a fractal, made of defaults; only a missing key or null leaves the
  // field unset.
  if (const bj::object *bd = json::optObject(obj, "BD")) z.bd = ChanFractal::fromJson(*bd);
  if (const bj::object *ce = json::optObject(obj, "CE")) z.ce = ChanFractal::fromJson(*ce);
  z.effectiveUpper = json::optNumber(obj, "EffectiveUpper");
  z.effectiveLower = json::optNumber(obj, "EffectiveLower");
  return z;
}

bj::object ChanZhongShu::toJson() const {
  bj::object out;
  bj::array list;
  list.reserve(members.size());
  for (const ChanFractal &m : members) list.emplace_back(m.toJson());
  out["zsLst"] = std::move(list);
  // These two are written as null when unset, while the limits below are left out; the reader
  // treats both forms as absent. Wrapping in bj::value gives both branches one type.
  out["BD"] = bd ? bj::value(bd->toJson()) : bj::value(nullptr);
  out["CE"] = ce ? bj::value(ce->toJson()) : bj::value(nullptr);
  putOptional(out, "EffectiveUpper", effectiveUpper);
  putOptional(out, "EffectiveLower", effectiveLower);
  return out;
}

// --- BuySignal ---

std::optional<BuySignal> BuySignal::fromLine(const QString &line) {
  const QStringList fields = line.split(QLatin1Char(','));
  // Splitting keeps empty parts, so positions hold: "a,b,c" gives "b", while "a,,c" gives nullopt
  // rather than "c".
  if (fields.size() < 2 || fields[1].isEmpty()) return std::nullopt;
  return BuySignal{fields[1]};
}

// --- ChanStructureSignal ---

ChanStructureSignal ChanStructureSignal::fromJson(const bj::object &obj) {
  ChanStructureSignal s;
  s.text = json::text(obj, "Text");
  s.isUp = json::boolean(obj, "IsUp");
  s.flag = json::text(obj, "Flag");
  s.time = json::text(obj, "Time");
  return s;
}

bj::object ChanStructureSignal::toJson() const {
  bj::object out;
  putText(out, "Text", text);
  out["IsUp"] = isUp;
  putText(out, "Flag", flag);
  putText(out, "Time", time);
  return out;
}

// --- ChanSignalOpportunity ---

QString ChanSignalOpportunity::shortLabel() const {
  // A label sent by the server wins over the table.
  if (!shortLabelText.isEmpty()) return shortLabelText;
  static const QMap<QString, QString> labels{
      {QStringLiteral("FirstBuy"), QStringLiteral("1买")},
      {QStringLiteral("FirstSell"), QStringLiteral("1卖")},
      {QStringLiteral("SecondBuy"), QStringLiteral("2买")},
      {QStringLiteral("SecondSell"), QStringLiteral("2卖")},
      {QStringLiteral("ThirdBuy"), QStringLiteral("3买")},
      {QStringLiteral("ThirdSell"), QStringLiteral("3卖")},
      {QStringLiteral("InternalSecondBuy"), QStringLiteral("内2买")},
      {QStringLiteral("InternalSecondSell"), QStringLiteral("内2卖")},
  };
  // A type outside the table is shown under its own name.
  return labels.value(type, type);
}

ChanSignalOpportunity ChanSignalOpportunity::fromJson(const bj::object &obj) {
  ChanSignalOpportunity o;
  // The descriptive fields accept a value of another kind, so an Id of 17 reads as "17". Prices,
  // center limits and the "Reasons" container stay strict.
  o.id = json::anyText(obj, "Id");
  o.type = json::anyText(obj, "Type");
  o.status = json::anyText(obj, "Status");
  o.direction = json::anyText(obj, "Direction");
  o.period = json::anyText(obj, "Period");
  o.confirmationPeriod = json::optAnyText(obj, "ConfirmationPeriod");
  // A time that does not parse ends up unset, just like a missing one, and does not throw.
  if (std::optional<QString> t = json::optAnyText(obj, "TriggerTime")) {
    o.triggerTime = json::parseIsoDateTime(*t);
  }
  o.triggerPrice = json::number(obj, "TriggerPrice");
  o.invalidationPrice = json::number(obj, "InvalidationPrice");
  o.centerUpper = json::optNumber(obj, "CenterUpper");
  o.centerLower = json::optNumber(obj, "CenterLower");
  o.title = json::anyText(obj, "Title");
  o.shortLabelText = json::anyText(obj, "ShortLabel");
  if (const bj::array *reasons = json::optArray(obj, "Reasons")) {
    for (const bj::value &r : *reasons) o.reasons.append(json::valueToText(r));
  }
  return o;
}

bj::object ChanSignalOpportunity::toJson() const {
  bj::object out;
  putText(out, "Id", id);
  putText(out, "Type", type);
  putText(out, "Status", status);
  putText(out, "Direction", direction);
  putText(out, "Period", period);
  if (confirmationPeriod) putText(out, "ConfirmationPeriod", *confirmationPeriod);
  if (triggerTime) putText(out, "TriggerTime", json::isoText(*triggerTime));
  out["TriggerPrice"] = triggerPrice;
  out["InvalidationPrice"] = invalidationPrice;
  putOptional(out, "CenterUpper", centerUpper);
  putOptional(out, "CenterLower", centerLower);
  putText(out, "Title", title);
  // Writes the stored label, not shortLabel(), so a label derived from the table is never passed
  // on as the server's own.
  putText(out, "ShortLabel", shortLabelText);
  bj::array reasonList;
  for (const QString &r : reasons) reasonList.emplace_back(json::toJsonString(r));
  out["Reasons"] = std::move(reasonList);
  return out;
}

// --- ChanSignalStrategyDescriptor ---

const ChanSignalStrategyDescriptor &ChanSignalStrategyDescriptor::standardStructure() {
  // The values are matched to fields by position. Four neighbours are all texts, so reordering the
  // struct's fields would mix them up without a compile error.
  static const ChanSignalStrategyDescriptor builtIn{
      QStringLiteral("structure-standard"),
      QStringLiteral("标准结构策略"),
      QStringLiteral("兼容服务端提供的结构机会策略。"),
      QStringLiteral("legacy-v2"),
      true,
      10};
  return builtIn;
}

ChanSignalStrategyDescriptor ChanSignalStrategyDescriptor::fromJson(const bj::object &obj) {
  ChanSignalStrategyDescriptor d;
  d.id = json::anyText(obj, "Id");
  d.displayName = json::anyText(obj, "DisplayName");
  d.description = json::anyText(obj, "Description");
  d.ruleVersion = json::anyText(obj, "RuleVersion");
  // More lenient than json::boolean: a 1 or a "true" reads as false instead of throwing.
  const bj::value *isDefault = json::present(obj, "IsDefault");
  d.isDefault = isDefault != nullptr && isDefault->is_bool() && isDefault->get_bool();
  d.sortOrder = json::truncated(obj, "SortOrder");
  return d;
}

bj::object ChanSignalStrategyDescriptor::toJson() const {
  bj::object out;
  putText(out, "Id", id);
  putText(out, "DisplayName", displayName);
  putText(out, "Description", description);
  putText(out, "RuleVersion", ruleVersion);
  out["IsDefault"] = isDefault;
  out["SortOrder"] = sortOrder;
  return out;
}

// --- ChanData ---

const ChanData &ChanData::empty() {
  static const ChanData snapshot;
  return snapshot;
}

// Tries the requested id, then the default, then the listed strategies in order, and accepts only
// an id that has a result. With results for "c" alone, a request for "a", default "b" and the list
// b, c, it returns "c". A result that is neither requested, default nor listed is not found, and
// the answer is then empty.
QString ChanData::resolveSignalStrategyId(const QString &requested) const {
  if (signalStrategyResults.contains(requested)) return requested;
  if (signalStrategyResults.contains(defaultSignalStrategyId)) return defaultSignalStrategyId;
  for (const ChanSignalStrategyDescriptor &d : signalStrategies) {
    if (signalStrategyResults.contains(d.id)) return d.id;
  }
  return QString();
}

// Copies the chosen result over the four displayed fields. The full result map stays in the
// returned snapshot, so another strategy can be selected from it later. With no matching result
// the snapshot comes back unchanged.
ChanData ChanData::selectSignalStrategy(const QString &requested) const {
  const auto it = signalStrategyResults.constFind(resolveSignalStrategyId(requested));
  if (it == signalStrategyResults.constEnd()) return *this;
  return copyWith(it->trendState, it->centerPhase, it->signals, it->currentSignals);
}

// nullopt keeps a field, whereas an empty list or text replaces it. The parameters hide the
// members of the same name, so inside the body the plain names mean the new values.
ChanData ChanData::copyWith(
    std::optional<QString> trendState, std::optional<QString> centerPhase,
    std::optional<QList<ChanSignalOpportunity>> structureOpportunities,
    std::optional<QList<ChanSignalOpportunity>> currentStructureOpportunities) const {
  ChanData copy = *this;
  if (trendState) copy.trendState = std::move(*trendState);
  if (centerPhase) copy.centerPhase = std::move(*centerPhase);
  if (structureOpportunities) copy.structureOpportunities = std::move(*structureOpportunities);
  if (currentStructureOpportunities) {
    copy.currentStructureOpportunities = std::move(*currentStructureOpportunities);
  }
  return copy;
}

}  // namespace pq
