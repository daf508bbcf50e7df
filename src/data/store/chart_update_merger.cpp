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
    : store_(store) {
  timer_.setSingleShot(true);
  timer_.setInterval(delay);
  QObject::connect(&timer_, &QTimer::timeout, [this] { flush(); });
}

void ChartUpdateMerger::enqueue(const QString &doAction, const boost::json::value &body,
                                const std::optional<QString> &code) {
  const QStringList parts = doAction.split(QLatin1Char('-'));
  if (parts.size() < 2) return;
  const QString key = mergeKey(code, parts[1]);
  _ChartUpdate update{doAction, body, code};
  const auto it = std::find_if(pending_.begin(), pending_.end(),
                               [&key](const auto &p) { return p.first == key; });
  if (it != pending_.end()) {
    it->second = std::move(update);  // the newer push wins, keeping its place
  } else {
    pending_.emplace_back(key, std::move(update));
  }
  if (!scheduled_) schedule();
}

void ChartUpdateMerger::schedule() {
  scheduled_ = true;
  timer_.start();
}

void ChartUpdateMerger::flush() {
  scheduled_ = false;
  timer_.stop();
  if (pending_.empty()) return;
  std::vector<std::pair<QString, _ChartUpdate>> batch;
  batch.swap(pending_);
  for (const auto &[key, update] : batch) {
    try {
      store_.handleChanPush(update.doAction, update.body, update.code);
    } catch (const std::exception &e) {
      logLine(QStringLiteral("[ChartMerger] flush error: ") + QString::fromUtf8(e.what()));
    }
  }
  // A listener may have queued more while the batch was applied.
  if (!pending_.empty() && !scheduled_) schedule();
}

void ChartUpdateMerger::flushNow() {
  timer_.stop();
  if (pending_.empty()) {
    scheduled_ = false;
    return;
  }
  flush();
}

void ChartUpdateMerger::clear() {
  timer_.stop();
  scheduled_ = false;
  pending_.clear();
}

void ChartUpdateMerger::clearForCode(const std::optional<QString> &code, const QString &level) {
  const QString key = mergeKey(code, level);
  std::erase_if(pending_, [&key](const auto &p) { return p.first == key; });
}

}  // namespace pq
