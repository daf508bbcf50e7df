/*
 * Builds JSON bars, fractals and pivots for feeding a ChanDataStore, and reads the stored result
 * back as plain lists for comparison. Values are derived from an index or a time, so a test can
 * name an element by one number and recognise it later. StoreProbe watches the store from outside,
 * through its resync callback and a listener.
 */
#pragma once

#include "data/store/chan_data_store.h"

#include <boost/json.hpp>

#include <QString>

#include <utility>
#include <vector>

namespace pqtest {

namespace bj = boost::json;

// Six padded digits make text order follow index order for 0 to 999999: 42 gives
// "2024-03-05T000042".
inline QString barTime(std::int64_t index) {
  return QStringLiteral("2024-03-05T%1").arg(index, 6, 10, QLatin1Char('0'));
}

// A bar whose prices follow its index, so a replaced bar is recognisable by `tag`.
inline bj::object barJson(std::int64_t index, double tag = 0) {
  // Index 3 with tag 1 gives 11.03. The bar's own high is then 11.43 and the raw high 11.53, so a
  // test can tell which of them was read.
  const double base = 10 + index * 0.01 + tag;
  bj::object raw;
  raw["I"] = barTime(index).toStdString();
  raw["O"] = base;
  raw["H"] = base + 0.5;
  raw["L"] = base - 0.5;
  raw["C"] = base + 0.25;
  raw["Vl"] = 1000 + index;
  bj::object bar;
  bar["H"] = base + 0.4;
  bar["L"] = base - 0.4;
  bar["B"] = std::move(raw);
  bar["C"] = true;
  bar["I"] = index;
  return bar;
}

inline bj::array barsJson(const std::vector<std::int64_t> &indices, double tag = 0) {
  bj::array out;
  for (std::int64_t i : indices) out.emplace_back(barJson(i, tag));
  return out;
}

// Both ends are included; a last below first gives an empty list.
inline std::vector<std::int64_t> range(std::int64_t first, std::int64_t last) {
  std::vector<std::int64_t> out;
  for (std::int64_t i = first; i <= last; ++i) out.push_back(i);
  return out;
}

// Q depends on the type: false for the default 4, true for any other.
inline bj::object fractalJson(const QString &time, std::int64_t type = 4, const char *flag = "A") {
  bj::object k2;
  k2["I"] = 7;
  k2["H"] = 11.0;
  k2["L"] = 9.0;
  k2["B"] = bj::object{{"I", time.toStdString()}};
  bj::object f;
  f["C1"] = type;
  f["K2"] = std::move(k2);
  f["Q"] = type != 4;
  f["S"] = flag;
  f["F"] = "A1";
  f["F1"] = "";
  return f;
}

inline bj::array fractalsJson(const std::vector<QString> &times) {
  bj::array out;
  for (const QString &t : times) out.emplace_back(fractalJson(t));
  return out;
}

// A pivot whose members are fractals at the given times.
inline bj::object pivotJson(const std::vector<QString> &memberTimes) {
  bj::array members;
  for (const QString &t : memberTimes) members.emplace_back(fractalJson(t));
  return bj::object{{"zsLst", std::move(members)}};
}

inline std::vector<std::int64_t> indicesOf(const pq::ChanData &d) {
  std::vector<std::int64_t> out;
  for (const pq::ChanBar &b : d.bars) out.push_back(b.index);
  return out;
}

inline std::vector<QString> fractalTimes(const pq::ChanData &d) {
  std::vector<QString> out;
  for (const pq::ChanFractal &f : d.fractals) out.push_back(f.time().toQString());
  return out;
}

// Records resync requests and counts notifications.
struct StoreProbe {
  std::vector<std::pair<QString, QString>> resyncs;
  int notified = 0;
  pq::ListenerRemover remover;

  // The callbacks hold this probe's address, so it must not be copied or moved while the store is
  // in use. onResyncNeeded is a single slot, and a later probe on the same store takes it over.
  explicit StoreProbe(pq::ChanDataStore &store) {
    store.onResyncNeeded = [this](const QString &code, const QString &reason) {
      resyncs.emplace_back(code, reason);
    };
    remover = store.addListener([this] { ++notified; });
  }
};

}  // namespace pqtest
