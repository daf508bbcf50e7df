#pragma once

// What the benchmarks of the K-line screen share: a client whose server
// never answers (only its store feeds the screen), the event loop run
// until something holds, and a live push timed from the merger to the
// repainted view.
#include "core/storage/storage_service.h"
#include "data/socket/socket_client.h"
#include "data/store/chart_update_merger.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <functional>

namespace pagebench {

// Counts a widget's paints.
class PaintWatch : public QObject {
 public:
  explicit PaintWatch(QWidget *w) { w->installEventFilter(this); }
  int paints = 0;

 protected:
  bool eventFilter(QObject *, QEvent *e) override {
    if (e->type() == QEvent::Paint) ++paints;
    return false;
  }
};

// Runs the event loop until `done`, at most two seconds. It sleeps between
// events (the overload with a time limit would spin), so the processor time
// and instruction counts are the screen's own.
template <typename F>
bool spin(F done) {
  QElapsedTimer t;
  t.start();
  QTimer limit;
  limit.start(2000);
  while (!done() && t.elapsed() < 2000)
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  return done();
}

// Each iteration: `push` hands the merger a tail push, and the time runs
// until `painted` holds; the counter says how long past the merge window.
inline void timeLivePushes(benchmark::State &state, const std::function<void(int step)> &push,
                           const std::function<bool()> &painted) {
  double beyondWindow = 0;
  int step = 0;
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    push(++step);
    if (!spin(painted)) {
      state.SkipWithError("the push was not painted");
      return;
    }
    const double ms = double(t.nsecsElapsed()) / 1e6;
    state.SetIterationTime(ms / 1000);
    beyondWindow += ms - double(pq::ChartUpdateMerger::kDefaultDelay.count());
  }
  state.counters["beyond_merge_window_ms"] = beyondWindow / double(state.iterations());
}

// The benchmarks' main: preferences in a folder of their own and a client
// whose server never answers, its store filled by `fill` for the code
// `code` (the store takes pushes only for the code it follows).
inline int runWithSilentClient(int argc, char **argv, pq::SocketClient *&client,
                               const QString &code,
                               const std::function<void(pq::ChanDataStore &)> &fill) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  QTemporaryDir prefs;
  QCoro::waitFor(pq::StorageService::init(prefs.path(), std::make_unique<pq::MemorySecretStore>()));
  {
    pq::SocketClient silent(
        pq::SocketClientOptions{QUrl(QStringLiteral("wss://127.0.0.1:9/ws")), std::nullopt, {}});
    client = &silent;
    silent.store().setActiveInstrument(code);
    fill(silent.store());
    benchmark::RunSpecifiedBenchmarks();
    client = nullptr;
  }
  pq::StorageService::close();
  benchmark::Shutdown();
  return 0;
}

}  // namespace pagebench
