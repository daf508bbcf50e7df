#include "data/store/chart_update_merger.h"

#include "data/store/chan_data_store.h"
#include "wire/log.h"

#include <algorithm>
#include <exception>

namespace pq {

namespace {

QString mergeKey(const std::optional<QString> &code, const QString &level) {
  return (code ? *code : QString()) + QLatin1Char('_') + level;
}

}  // namespace

ChartUpdateMerger::ChartUpdateMerger(ChanDataStore &store, std::chrono::milliseconds delay)
    : _store(store) {
  _timer.setSingleShot(true);
  _timer.setInterval(delay);
  QObject::connect(&_timer, &QTimer::timeout, [this] { flush(); });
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
    it->second = std::move(update);  // the newer push wins, keeping its place
  } else {
    _pending.emplace_back(key, std::move(update));
  }
  if (!_scheduled) schedule();
}

void ChartUpdateMerger::schedule() {
  _scheduled = true;
  _timer.start();
}

void ChartUpdateMerger::flush() {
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
  if (!_pending.empty() && !_scheduled) schedule();
}

void ChartUpdateMerger::flushNow() {
  _timer.stop();
  if (_pending.empty()) {
    _scheduled = false;
    return;
  }
  flush();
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
