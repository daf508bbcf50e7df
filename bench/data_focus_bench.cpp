// The client's focus end to end over loopback TLS against the real stand-in:
// from the FocusCode send until the stream's "SyncComplete" has been applied
// to the client's store. A cold code streams everything; a warm refocus
// sends a checkpoint that already holds everything. The 200 ms debounce is
// set to zero so that it is not measured.
#include "core/storage/secret_store.h"
#include "core/storage/storage_service.h"
#include "data/socket/socket_client.h"
#include "support/socket_client_test_peer.h"
#include "support/stand_in_harness.h"
#include "wire/log.h"

#include <QApplication>
#include <QEventLoop>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Runs the event loop until `task` ends; its error, if any, as text.
QString runToEnd(QCoro::Task<void> task) {
  QEventLoop loop;
  bool done = false;
  QString error;
  // Everything is passed as a parameter because parameters live in the coroutine's frame, while
  // captures would die with the temporary lambda. The references stay valid, as runToEnd doesn't
  // return before d is set.
  auto watcher = [](QCoro::Task<void> t, QEventLoop &l, bool &d, QString &e) -> QCoro::Task<void> {
    try {
      co_await t;
    } catch (const std::exception &ex) {
      // The exception stops here and control goes on to set d and quit, so a failed task ends the
      // wait like a finished one.
      e = QString::fromUtf8(ex.what());
    }
    d = true;
    l.quit();
  }(std::move(task), loop, done, error);
  // A task that finishes without suspending has already called quit, which does nothing before
  // exec; entering the loop then would wait forever.
  if (!done) loop.exec();
  return error;
}

template <typename T>
T runToValue(QCoro::Task<T> task) {
  std::optional<T> value;
  // The error text is dropped here. A task that throws leaves value empty and the caller gets T{},
  // so T must be default constructible.
  runToEnd([](QCoro::Task<T> t, std::optional<T> &v) -> QCoro::Task<void> { v = co_await t; }(
                                                         std::move(task), value));
  return value.value_or(T{});
}

// Starts the server, logs a client in and connects its data channel, in that order. An empty
// failure means ready; after a failed server start client stays null, so failure must be checked
// before client is used. Members are destroyed in reverse order, so the client goes before the
// directory and the server.
struct Fixture {
  pqtest::StandInProcess server{
      {"--warmup-ms", "0", "--market-time", "2026-12-11T14:00:00", "--speed", "0.000001"}};
  QTemporaryDir dataDir;
  std::unique_ptr<pq::SocketClient> client;
  QString failure;

  Fixture() {
    if (!server.start()) {
      failure = QStringLiteral("stand-in did not start");
      return;
    }
    QCoro::waitFor(
        pq::StorageService::init(dataDir.path(), std::make_unique<pq::MemorySecretStore>()));
    pq::SocketTimings timings;
    timings.requestSettle = std::chrono::milliseconds(0);
    timings.dataChannelDelay = std::chrono::milliseconds(60000);  // connected below
    timings.focusDebounce = std::chrono::milliseconds(0);
    client = std::make_unique<pq::SocketClient>(pq::SocketClientOptions{
        QUrl(server.url().toString() + QStringLiteral("/ws")), server.caPath(), timings});
    runToValue(client->getImageCode());
    // The code comes from the server process, so the request above has to be sent first; its own
    // result isn't needed.
    const QString code = server.waitForCode(QStringLiteral("image"));
    const auto login =
        runToValue(client->login(QStringLiteral("13800000000"), server.demoPassword(), code));
    // The token is stored before the data channel is connected, and the storage must have been
    // initialised by then.
    QCoro::waitFor(pq::StorageService::set(pq::StorageService::tokenKey, login.reloadtoken));
    if (!runToValue(pq::SocketClientTestPeer::connectDataChannel(*client)))
      failure = QStringLiteral("data channel did not authenticate");
  }
};

Fixture *gFixture = nullptr;  // made and destroyed inside main, with the application

// Twenty codes for twenty iterations, so each is focused once. sh600519 must stay out of the list,
// as the warm benchmark uses it.
const char *const kCodes[] = {"sh600036", "sh600000", "sh601398", "sh601288", "sh600276",
                              "sh600887", "sh601012", "sh600030", "sh601888", "sh600900",
                              "sh601166", "sh600309", "sh601899", "sh600031", "sz000858",
                              "sz000333", "sz000651", "sz002594", "sz002415", "sz000725"};

bool allLevelsHeld(pq::ChanDataStore &store, const QString &code) {
  for (int level = 0; level < 4; ++level) {
    const auto data = store.getChanData(code, QString::number(level));
    // A focus can end without an error and still leave a level missing or without bars; either
    // counts as not held.
    if (!data || data->bars.empty()) return false;
  }
  return true;
}

void BM_ColdFocus(benchmark::State &state) {
  Fixture &f = *gFixture;
  if (!f.failure.isEmpty()) {
    state.SkipWithError(f.failure.toStdString().c_str());
    return;
  }
  pq::ChanDataStore &store = f.client->store();
  size_t next = 0;
  for (auto _ : state) {
    const QString code = QString::fromLatin1(kCodes[next++ % std::size(kCodes)]);
    state.PauseTiming();
    // Emptied with the clock paused, so that a code seen earlier starts cold again and the
    // clearing isn't timed.
    store.clearChanData(code);
    store.setActiveInstrument(code);
    state.ResumeTiming();
    const QString error = runToEnd(f.client->focusCode(code));
    if (!error.isEmpty() || !allLevelsHeld(store, code)) {
      // With levels missing but no error, the message ends after the colon. The loop must be left
      // after SkipWithError, hence the break.
      state.SkipWithError(("focus failed: " + error).toStdString().c_str());
      break;
    }
  }
}
// Most of a focus is spent waiting for another process, which CPU time wouldn't show, so wall time
// is reported.
BENCHMARK(BM_ColdFocus)
    ->Iterations(std::size(kCodes))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_WarmRefocus(benchmark::State &state) {
  Fixture &f = *gFixture;
  if (!f.failure.isEmpty()) {
    state.SkipWithError(f.failure.toStdString().c_str());
    return;
  }
  const QString code = QStringLiteral("sh600519");
  f.client->store().setActiveInstrument(code);
  // This untimed focus fills the store, so every timed one starts with the levels already held.
  if (!runToEnd(f.client->focusCode(code)).isEmpty()) {
    state.SkipWithError("first focus failed");
    return;
  }
  for (auto _ : state) {
    const QString error = runToEnd(f.client->focusCode(code));
    if (!error.isEmpty()) {
      state.SkipWithError(("refocus failed: " + error).toStdString().c_str());
      break;
    }
  }
}
BENCHMARK(BM_WarmRefocus)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char **argv) {
  // Must be set before QApplication is constructed, which is when the platform is chosen.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  pq::setLogSink([](const QString &) {});  // keep the report readable
  // Created with new so that it can be deleted at a chosen point: after the last benchmark, but
  // before the storage closes and while the application still exists.
  gFixture = new Fixture;
  benchmark::RunSpecifiedBenchmarks();
  delete gFixture;
  pq::StorageService::close();
  benchmark::Shutdown();
  return 0;
}
