#pragma once

#include "data/store/chan_data_entry.h"
#include "wire/models/futures.h"
#include "wire/util/listener_list.h"

#include <QHash>
#include <QString>

#include <boost/json/value.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace pq {

// Everything received per code and structure level: merges pushes, counts
// revisions, evicts old codes and describes its holdings as a checkpoint.
// Lives on the UI thread; listeners are told synchronously after each change.
class ChanDataStore {
 public:
  using Listener = std::function<void()>;
  using ResyncCallback = std::function<void(const QString &code, const QString &reason)>;

  static constexpr int kMaxCodes = 8;

  ChanDataStore();
  ~ChanDataStore();
  ChanDataStore(const ChanDataStore &) = delete;
  ChanDataStore &operator=(const ChanDataStore &) = delete;

  // Told when an increment cannot be applied and the code needs a full resend.
  ResyncCallback onResyncNeeded;

  // Classic pushes ("AllChanBars-0", "LastChangedKLine-1", ...) of a code
  // the store holds (focused and not evicted) and a level 0-3; others are
  // dropped. A record that cannot be read, or whose prices are absurd, is
  // skipped and the code is resynchronised.
  void handleChanPush(const QString &doAction, const boost::json::value &body,
                      const std::optional<QString> &code);

  void handleChanSignalBatchV2(const boost::json::value &body, const std::optional<QString> &code);
  void handleChanStrategySignalBatchV1(const boost::json::value &body,
                                       const std::optional<QString> &code);

  void handleFuturesChanBatch(const boost::json::value &body, const std::optional<QString> &code);
  void upsertRawFuturesBar(const QString &code, const QString &level, const FuturesBar &bar);
  void replaceFuturesQuerySnapshot(const QString &code, const QString &level,
                                   const ChanData &snapshot);

  void setActiveInstrument(const QString &code);
  const QString &activeCode() const { return _activeCode; }

  std::optional<ChanData> getChanData(const QString &code, const QString &level) const;
  std::int64_t getRevision(const QString &code, const QString &level) const;
  std::int64_t getBarRevision(const QString &code, const QString &level) const;
  // Whether a list of the level lost records that could not be read and no
  // whole list has replaced it since.
  bool hasDataError(const QString &code, const QString &level) const;
  // Buy/sell point texts of a code; nullopt until an "UpdateBuyALL" arrives.
  std::optional<QList<BuySignal>> getBuySignals(const QString &code) const;
  // Store codes tracked for eviction.
  QStringList trackedCodes() const;

  QString buildCheckpoint(const QString &code, bool forceFull = false) const;

  void clearChanData(const QString &code);
  void clearAll();

  [[nodiscard]] ListenerRemover addListener(Listener listener);

  // Comparisons of strategy results used by the K-line screen.
  static QString _strategyResultFingerprint(const ChanSignalStrategyLevelData &data);
  static bool _strategyResultsDiffer(const std::optional<ChanData> &snapshot);

  // Opportunities of one level: nullopt when `raw` is not a list or an
  // element is not a valid opportunity for `period`.
  static std::optional<QList<ChanSignalOpportunity>> _parseChanOpportunities(
      const boost::json::value *raw, const QString &period);

 private:
  void _notifyListeners();
  void _touchCode(const QString &code);
  void _removeCodeKeys(const QString &storeCode, bool *removedEntry = nullptr);
  void _resync(const QString &code, const QString &reason) const;
  bool _holds(const QString &storeCode) const;
  void _noteUnreadable(ChanDataEntry &entry, const QString &key, unsigned list, int unreadable,
                       bool fullList, const QString &resyncCode);

  void _mergeBarTail(ChanDataEntry &entry, const QString &key, std::vector<ChanBar> pushed,
                     const QString &resyncCode);
  void _mergeFractalTail(ChanDataEntry &entry, const QString &key, const QString &kind,
                         std::vector<ChanFractal> pushed);
  void _mergePivotTail(ChanDataEntry &entry, const QString &key, const QString &kind,
                       std::vector<ChanZhongShu> pushed);
  void _applyBuySignals(const boost::json::value &body, const std::optional<QString> &code);

  QHash<QString, ChanDataEntry> _entries;
  QHash<QString, std::int64_t> _revisions;
  QHash<QString, std::int64_t> _barRevisions;
  QHash<QString, std::int64_t> _futuresStructureRevisions;
  QHash<QString, std::int64_t> _signalStructureRevisions;
  QHash<QString, std::int64_t> _codeAccess;
  std::int64_t _accessCounter = 0;
  QString _activeCode;
  ListenerList<> _listeners;
};

// Identity of a pivot in merges: time of its first member, "|", time of its
// last; "" without members.
QString zhongShuIdentity(const ChanZhongShu &pivot);

}  // namespace pq
