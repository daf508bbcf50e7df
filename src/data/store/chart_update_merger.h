#pragma once

#include <QString>
#include <QTimer>

#include <boost/json/value.hpp>

#include <chrono>
#include <optional>
#include <vector>

namespace pq {

class ChanDataStore;

// Coalesces bursts of tail pushes: per code and level one push is kept (a
// newer tail joined onto the older one's bars it does not repeat), and all
// are applied together once per window (120 ms by default), counted from the
// first push of a burst.
class ChartUpdateMerger {
 public:
  static constexpr std::chrono::milliseconds kDefaultDelay{120};

  explicit ChartUpdateMerger(ChanDataStore &store, std::chrono::milliseconds delay = kDefaultDelay);
  ChartUpdateMerger(const ChartUpdateMerger &) = delete;
  ChartUpdateMerger &operator=(const ChartUpdateMerger &) = delete;

  void enqueue(const QString &doAction, const boost::json::value &body,
               const std::optional<QString> &code);
  void flushNow();
  void clear();
  void clearForCode(const std::optional<QString> &code, const QString &level);

  std::size_t pendingCount() const { return _pending.size(); }
  bool isScheduled() const { return _scheduled; }

 private:
  struct _ChartUpdate {
    QString doAction;
    boost::json::value body;
    std::optional<QString> code;
  };

  void _schedule();
  void _flush();

  ChanDataStore &_store;
  QTimer _timer;
  bool _scheduled = false;
  std::vector<std::pair<QString, _ChartUpdate>> _pending;  // in first-queued order
};

}  // namespace pq
