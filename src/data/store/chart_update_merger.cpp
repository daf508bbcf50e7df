#include "data/store/chart_update_merger.h"

#include "data/store/chan_data_store.h"
#include "data/store/code_forms.h"
#include "wire/log.h"

#include <boost/json/array.hpp>

#include <algorithm>
#include <cstdint>
#include <exception>

namespace pq {

namespace {

QString mergeKey(const std::optional<QString> &code, const QString &level) {
  return (code ? *code : QString()) + QLatin1Char('_') + level;
}

// Bar indices of a tail body, or none when it is not a list of bar objects
// with strictly increasing indices (the store rejects those on its own).
std::optional<std::vector<std::int64_t>> tailIndices(const boost::json::value &body) {
  const auto *list = body.if_array();
  if (!list) return std::nullopt;
  std::vector<std::int64_t> out;
  out.reserve(list->size());
  for (const auto &item : *list) {
    const auto *bar = item.if_object();
    const auto *index = bar ? bar->if_contains("I") : nullptr;
    if (!index || !index->is_number()) return std::nullopt;
    const auto i = index->is_int64()    ? index->get_int64()
                   : index->is_uint64() ? std::int64_t(index->get_uint64())
                                        : std::int64_t(index->get_double());
    if (!out.empty() && i <= out.back()) return std::nullopt;
    out.push_back(i);
  }
  return out;
}

// One tail that does what applying `older` and then `newer` would: the older
// bars before the newer push's first index, then the newer push. Without a
// join (unreadable bodies, an empty push, a gap between them) the newer push
// stands alone, as the store would resync or ignore the other anyway.
boost::json::value joinTails(const boost::json::value &olderBody,
                             const boost::json::value &newerBody) {
  const boost::json::value older = ensureParsed(olderBody);
  const boost::json::value newer = ensureParsed(newerBody);
  const auto olderIdx = tailIndices(older);
  const auto newerIdx = tailIndices(newer);
  if (!olderIdx || !newerIdx || olderIdx->empty()) return newerBody;
  if (newerIdx->empty()) return olderBody;
  if (newerIdx->front() > olderIdx->back() + 1) return newerBody;
  boost::json::array joined;
  const auto &olderList = older.get_array();
  for (std::size_t i = 0; i < olderIdx->size() && (*olderIdx)[i] < newerIdx->front(); ++i)
    joined.push_back(olderList[i]);
  if (joined.empty()) return newerBody;
  for (const auto &bar : newer.get_array()) joined.push_back(bar);
  return joined;
}

}  // namespace

ChartUpdateMerger::ChartUpdateMerger(ChanDataStore &store, std::chrono::milliseconds delay)
    : _store(store) {
  _timer.setSingleShot(true);
  // A coarse timer may fire up to 5% late: 6 ms of a 120 ms window, more
  // than the whole repaint that follows it.
  _timer.setTimerType(Qt::PreciseTimer);
  _timer.setInterval(delay);
  QObject::connect(&_timer, &QTimer::timeout, [this] { _flush(); });
}

void ChartUpdateMerger::enqueue(const QString &doAction, const boost::json::value &body,
                                const std::optional<QString> &code) {
  const QStringList parts = doAction.split(QLatin1Char('-'));
  if (parts.size() < 2) return;
  const QString key = mergeKey(code, parts[1]);
  _ChartUpdate update{doAction, body, code};
  const auto it = std::find_if(_pending.begin(), _pending.end(),
                               [&key](const auto &p) { return p.first == key; });
  if (it != _pending.end()) {
    // The newer push wins for the bars it carries and keeps the older one's
    // place; older bars it does not repeat must not be lost.
    if (parts[0] == QLatin1String("LastChangedKLine"))
      update.body = joinTails(it->second.body, update.body);
    it->second = std::move(update);
  } else {
    _pending.emplace_back(key, std::move(update));
  }
  if (!_scheduled) _schedule();
}

void ChartUpdateMerger::_schedule() {
  _scheduled = true;
  _timer.start();
}

void ChartUpdateMerger::_flush() {
  _scheduled = false;
  _timer.stop();
  if (_pending.empty()) return;
  std::vector<std::pair<QString, _ChartUpdate>> batch;
  batch.swap(_pending);
  for (const auto &[key, update] : batch) {
    try {
      _store.handleChanPush(update.doAction, update.body, update.code);
    } catch (const std::exception &e) {
      logLine(QStringLiteral("[ChartMerger] flush error: ") + QString::fromUtf8(e.what()));
    }
  }
  // A listener may have queued more while the batch was applied.
  if (!_pending.empty() && !_scheduled) _schedule();
}

void ChartUpdateMerger::flushNow() {
  _timer.stop();
  if (_pending.empty()) {
    _scheduled = false;
    return;
  }
  _flush();
}

void ChartUpdateMerger::clear() {
  _timer.stop();
  _scheduled = false;
  _pending.clear();
}

void ChartUpdateMerger::clearForCode(const std::optional<QString> &code, const QString &level) {
  const QString key = mergeKey(code, level);
  std::erase_if(_pending, [&key](const auto &p) { return p.first == key; });
}

}  // namespace pq
