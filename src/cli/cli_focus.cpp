/*
 * Runs the focus command. Arguments become FocusOptions, and runFocus then takes the codes one at
 * a time: it waits for the data channel, focuses the code, gives damaged levels time to be
 * repaired and prints the levels from the client's store. With a watch time it goes on to follow
 * the last code. The waits share one shape: a Completer whose copies sit in a listener or a timer,
 * awaited by the coroutine that owns them, so that an event and a time limit compete to finish it.
 */
#include "cli/cli_focus.h"

#include "cli/cli_output.h"
#include "core/util/completer.h"
#include "data/socket/user_facing_error.h"
#include "wire/json_text.h"
#include "wire/models/kline_period.h"

#include <QElapsedTimer>

#include <boost/json/parse.hpp>

#include <array>

namespace pq::cli {
namespace {

// Completes once the data channel is authenticated, or fails after `wait`.
QCoro::Task<void> dataChannelReady(SocketClient &client, std::chrono::milliseconds wait) {
  // A channel that is already up needs neither the listener nor the timer.
  if (client.dataChannelConnected()) co_return;
  Completer<bool> ready;
  auto listener = client.onDataChannelReady([ready]() mutable { ready.complete(true); });
  QTimer timer;
  timer.setSingleShot(true);
  QObject::connect(&timer, &QTimer::timeout, [ready]() mutable { ready.complete(false); });
  timer.start(wait);
  // The channel is looked at again after a timeout, so one that came up just as the time ran out
  // still counts as ready.
  if (!co_await ready && !client.dataChannelConnected())
    throw UserFacingError(QStringLiteral("data channel not connected"));
}

// What identifies a level's last bar: a change of any of it is a new line.
QString lastBarSignature(const ChanDataStore &store, const QString &code, int level) {
  // Empty when the level is absent or has no bars; the watch takes an empty signature as nothing
  // to print.
  const auto data = store.getChanData(code, QString::number(level));
  if (!data || data->bars.empty()) return {};
  const ChanBar &b = data->bars.back();
  // The bar index is part of the text, so a new bar with the same prices still differs from the
  // one before. A bar whose close moves from 12.5 to 12.6 gives a new signature too, while the
  // open is not compared.
  return QStringLiteral("%1|%2|%3|%4|%5|%6")
      .arg(b.index)
      .arg(b.ohlcv.time.toQString())
      .arg(formatJsonReal(b.ohlcv.close), formatJsonReal(b.ohlcv.high), formatJsonReal(b.ohlcv.low),
           formatJsonReal(b.ohlcv.volume));
}

// Prints a level's line whenever its last bar changes, for `duration`; 1 once
// the data channel has been down for longer than `lostGrace`.
QCoro::Task<int> watchLastBars(SocketClient &client, QString code, std::chrono::seconds duration,
                               std::chrono::milliseconds lostGrace) {
  ChanDataStore &store = client.store();
  // The starting signatures are taken before the listener exists, so the state runFocus has just
  // printed is not printed again. The listener writes to this array by reference, so the array
  // must live as long as the listener does.
  std::array<QString, kChanLevelCount> seen;
  for (int level = 0; level < kChanLevelCount; ++level)
    seen[size_t(level)] = lastBarSignature(store, code, level);
  auto listener = store.addListener([&store, &seen, code] {
    for (int level = 0; level < kChanLevelCount; ++level) {
      QString now = lastBarSignature(store, code, level);
      // A level that is empty for a while keeps its old signature, so if it comes back with the
      // same last bar no line is printed.
      if (now.isEmpty() || now == seen[size_t(level)]) continue;
      seen[size_t(level)] = std::move(now);
      printOut(levelSummary(store, code, level));
    }
  });
  // Completed from two sides: the end timer gives 0, the probe gives 1 when the channel stays
  // down.
  Completer<int> finished;
  QTimer end;
  end.setSingleShot(true);
  QObject::connect(&end, &QTimer::timeout, [finished]() mutable { finished.complete(0); });
  end.start(duration);
  // The reconnect monitor brings a dropped channel back (and refocuses the
  // code); only a channel that stays down past the grace ends the watch.
  QElapsedTimer down;
  QTimer probe;
  QObject::connect(&probe, &QTimer::timeout, [&client, &down, finished, lostGrace]() mutable {
    if (client.dataChannelConnected()) {
      // Each return of the channel clears the clock, so outages do not add up: with a grace of 40
      // s, two separate drops of 30 s do not end the watch.
      down.invalidate();
      return;
    }
    // The clock starts at the first probe that finds the channel down, not at the drop itself,
    // which may lie one probe interval of 250 ms earlier. With a grace of 40 s, an outage noticed
    // at second 10 ends the watch at the first probe after second 50.
    if (!down.isValid()) down.start();
    if (down.elapsed() > lostGrace.count()) {
      printErr(QStringLiteral("connection lost"));
      finished.complete(1);
    }
  });
  probe.start(250);
  co_return co_await finished;
}

bool anyDataError(const ChanDataStore &store, const QString &code) {
  for (int level = 0; level < kChanLevelCount; ++level)
    if (store.hasDataError(code, QString::number(level))) return true;
  return false;
}

// A level that lost records has asked for a resync; give it `wait` to arrive.
QCoro::Task<void> waitForRepair(ChanDataStore &store, QString code,
                                std::chrono::milliseconds wait) {
  // With no damaged level there is nothing to wait for, and the caller goes on at once.
  if (!anyDataError(store, code)) co_return;
  Completer<bool> repaired;
  auto listener = store.addListener([&store, code, repaired]() mutable {
    // Checks all levels again on each store change: with two damaged levels, the repair of one
    // does not end the wait.
    if (!anyDataError(store, code)) repaired.complete(true);
  });
  QTimer timer;
  timer.setSingleShot(true);
  QObject::connect(&timer, &QTimer::timeout, [repaired]() mutable { repaired.complete(false); });
  timer.start(wait);
  // The result is dropped on purpose: running out of time is no error here, because runFocus
  // checks each level afterwards and reports those still damaged.
  co_await repaired;
}

}  // namespace

// Options and codes may be mixed in any order, and codes keep the order given. A repeated --watch
// replaces the earlier one.
std::variant<FocusOptions, QString> parseFocusOptions(const QStringList &args) {
  FocusOptions out;
  for (qsizetype i = 0; i < args.size(); ++i) {
    const QString &a = args.at(i);
    if (a == QLatin1String("--watch")) {
      bool ok = false;
      // A missing value leaves ok false, so it ends in the same message as "abc", "0" or "-3".
      const int seconds = i + 1 < args.size() ? args.at(i + 1).toInt(&ok) : 0;
      if (!ok || seconds <= 0) return QStringLiteral("--watch needs a number of seconds above 0");
      out.watch = std::chrono::seconds(seconds);
      // Steps over the value, which would otherwise be read as a code.
      ++i;
    } else if (a.startsWith(QLatin1Char('-'))) {
      return QStringLiteral("unknown option of focus: ") + a;
    } else {
      out.codes << a;
    }
  }
  if (out.codes.isEmpty()) return QStringLiteral("focus needs at least one code");
  return out;
}

// Counts the entries of the "levels" array, so {"levels":[{},{}]} gives 2. Text that does not
// parse, is no object or has no such array gives 0 instead of an error.
int checkpointLevelCount(const QString &checkpoint) {
  boost::system::error_code ec;
  const auto value = boost::json::parse(checkpoint.toStdString(), ec);
  const auto *object = ec ? nullptr : value.if_object();
  const auto *levels = object ? object->if_contains("levels") : nullptr;
  return levels && levels->is_array() ? int(levels->get_array().size()) : 0;
}

QString levelSummary(const ChanDataStore &store, const QString &code, int level) {
  const QString levelText = QString::number(level);
  const auto period = periodForChanLevel(marketKindOf(code), level);
  const ChanData data = store.getChanData(code, levelText).value_or(ChanData::empty());
  // The opportunities are counted under the default signal strategy; bars, fractals and pivots
  // come from the data as stored.
  const ChanData selected = data.selectSignalStrategy(data.defaultSignalStrategyId);
  const bool hasBars = !data.bars.empty();
  // The default bar is only a filler: without bars the time and the close print as "-" and it is
  // not read.
  const ChanBar last = hasBars ? data.bars.back() : ChanBar{};
  return QStringLiteral(
             "level %1 period %2 bars %3 last %4 close %5 fractals %6 pivots %7 "
             "opportunities %8")
      .arg(levelText, period ? period->code : QStringLiteral("-"))
      .arg(data.bars.size())
      .arg(hasBars ? last.ohlcv.time.toQString() : QStringLiteral("-"),
           hasBars ? formatJsonReal(last.ohlcv.close) : QStringLiteral("-"))
      .arg(data.fractals.size())
      .arg(data.zhongshu.size())
      .arg(selected.structureOpportunities.size());
}

QCoro::Task<void> focusAndWait(SocketClient &client, QString code,
                               std::chrono::milliseconds dataChannelWait, bool force) {
  auto ready = dataChannelReady(client, dataChannelWait);
  co_await ready;
  // The code is made active before the focus is sent, so the store already has it as its active
  // instrument when the stream arrives.
  client.store().setActiveInstrument(code);
  if (force) {
    auto focus = client.focusCodeForce(code);
    co_await focus;
  } else {
    auto focus = client.focusCode(code);
    co_await focus;
  }
}

QCoro::Task<int> runFocus(SocketClient &client, FocusOptions options,
                          std::chrono::milliseconds dataChannelWait,
                          std::chrono::milliseconds lostGrace) {
  bool first = true;
  // The checkpoint levels are counted before the focus, while the store is still as the request
  // finds it, and printed once the stream is in.
  for (const QString &code : options.codes) {
    // What the focus tells the server it holds (none for the forced first).
    const int described = checkpointLevelCount(client.store().buildCheckpoint(code, first));
    try {
      auto focus = focusAndWait(client, code, dataChannelWait, first);
      co_await focus;
    } catch (const std::exception &e) {
      // A code that fails ends the whole run: later codes are not focused and no watch starts,
      // though lines already printed stand.
      printErr(code + QStringLiteral(": ") + errorText(e));
      co_return 1;
    }
    first = false;
    auto repair = waitForRepair(client.store(), code, dataChannelWait);
    co_await repair;
    printOut(QStringLiteral("focus %1 checkpoint levels %2").arg(code).arg(described));
    bool unusable = false;
    // All levels are printed before a damaged one ends the run, so the output shows the full state
    // of the code.
    for (int level = 0; level < pq::kChanLevelCount; ++level) {
      printOut(levelSummary(client.store(), code, level));
      if (client.store().hasDataError(code, QString::number(level))) {
        printErr(QStringLiteral("%1: level %2 holds records that could not be read")
                     .arg(code)
                     .arg(level));
        unusable = true;
      }
    }
    if (unusable) co_return 1;
  }
  if (!options.watch) co_return 0;
  auto watching = watchLastBars(client, options.codes.last(), *options.watch, lostGrace);
  co_return co_await watching;
}

}  // namespace pq::cli
