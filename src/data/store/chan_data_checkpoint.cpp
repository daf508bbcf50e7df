// The focus checkpoint: what the store holds per level, described by counts,
// tail keys and a few anchor bars, so the server sends only what is missing.

#include "data/store/chan_data_store.h"
#include "wire/models/kline_period.h"

#include "data/store/code_forms.h"
#include "wire/models/chan_keys.h"

#include <array>
#include <string>

namespace pq {

namespace {

void appendInt(std::string &out, std::int64_t v) {
  out += std::to_string(v);
}

// JSON string body (without quotes) of UTF-8 text.
void appendEscaped(std::string &out, std::string_view s) {
  static const char hex[] = "0123456789abcdef";
  for (const char c : s) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          out += "\\u00";
          out += hex[(c >> 4) & 0xF];
          out += hex[c & 0xF];
        } else {
          out += c;
        }
    }
  }
}

// The key is built in its own string first, so that escaping covers the key text but not the
// quotes around it.
template <class T, class KeyFn>
void appendQuotedKey(std::string &out, const T &record, KeyFn key) {
  std::string k;
  key(k, record);
  out += '"';
  appendEscaped(out, k);
  out += '"';
}

}  // namespace

// Writes the JSON by hand, one object per level that can be described. With forceFull the levels
// array stays empty, so nothing is reported as already held.
QString ChanDataStore::buildCheckpoint(const QString &code, bool forceFull) const {
  std::string out = R"({"supportsChanSignalsV2":true,"supportsChanStrategiesV1":true,"levels":[)";
  if (!forceFull) {
    const QString storeCode = normalizeCode(code);
    bool firstLevel = true;
    for (int level = 0; level < kChanLevelCount; ++level) {
      // Entries are stored per code and level, with a key such as the normalized code followed by
      // "_2" for level 2.
      const auto it = _entries.constFind(storeCode + QLatin1Char('_') + QString::number(level));
      // A level that lost records is not described: the server sends it whole.
      if (it == _entries.constEnd() || it->bars->empty() || it->unreadableLists != 0) continue;
      const std::vector<ChanBar> &bars = *it->bars;
      const std::vector<ChanFractal> &fractals = it->fractals.vector();
      const std::vector<ChanZhongShu> &pivots = it->zhongshu.vector();

      if (!firstLevel) out += ',';
      firstLevel = false;
      // Skipped levels leave no placeholder, so "order" and not the array position says which
      // level this is.
      out += R"({"order":)";
      appendInt(out, level);
      out += R"(,"lastBarIndex":)";
      appendInt(out, bars.back().index);
      out += R"(,"anchors":[)";
      // Positions n-11, n-51, n-201, n-801 and 0, from the highest down.
      const auto n = static_cast<std::int64_t>(bars.size());
      std::int64_t previous = -1;
      bool firstAnchor = true;
      // With n = 60 the candidates are 49, 9, -141, -741 and 0, giving anchors at 49, 9 and 0.
      // With n = 11 the first candidate is already 0, and `previous` stops the final 0 from
      // repeating it. With n = 5 only 0 remains. Because the positions descend, comparing with the
      // last one used is enough to find duplicates.
      for (std::int64_t pos : {n - 11, n - 51, n - 201, n - 801, std::int64_t{0}}) {
        if (pos < 0 || pos >= n || pos == previous) continue;
        previous = pos;
        if (!firstAnchor) out += ',';
        firstAnchor = false;
        const ChanBar &bar = bars[static_cast<std::size_t>(pos)];
        // The position only selects the bar; what is sent is the bar's own index, as for
        // lastBarIndex.
        out += R"({"index":)";
        appendInt(out, bar.index);
        out += R"(,"key":)";
        appendQuotedKey(out, bar, appendBarKey);
        out += '}';
      }
      out += R"(],"fractalCount":)";
      appendInt(out, static_cast<std::int64_t>(fractals.size()));
      out += R"(,"fractalTailKey":)";
      // An empty list is described by count 0 and an empty key, since back() must not be called on
      // it. The pivots below follow the same rule.
      if (fractals.empty()) {
        out += R"("")";
      } else {
        appendQuotedKey(out, fractals.back(), appendFractalKey);
      }
      out += R"(,"zhongshuCount":)";
      appendInt(out, static_cast<std::int64_t>(pivots.size()));
      out += R"(,"zhongshuTailKey":)";
      if (pivots.empty()) {
        out += R"("")";
      } else {
        appendQuotedKey(out, pivots.back(), appendPivotKey);
      }
      out += '}';
    }
  }
  out += "]}";
  return QString::fromStdString(out);
}

}  // namespace pq
