// The focus handshake against the real stand-in: warm-up, the stream of what
// the checkpoint lacks, and "SyncComplete", applied to the client's own store.
#include "data/store/chan_data_store.h"
#include "support/stand_in_harness.h"

#include <QSet>

#include <gtest/gtest.h>

using pqtest::StandInProcess;
using pqtest::WireClient;

namespace {

boost::json::string js(const QString &s) { return boost::json::string(s.toStdString()); }

using Session = pqtest::SignedInSession;
using pqtest::FocusOutcome;

// Focuses `code` with the store's checkpoint and applies the stream to it.
FocusOutcome focus(Session &s, pq::ChanDataStore &store, const QString &code) {
  return pqtest::focusAndApply(s, code, store.buildCheckpoint(code),
                               [&](const pq::NetSocketMessage &m) {
                                 if (m.doAction == "ChanStrategySignalBatchV1")
                                   store.handleChanStrategySignalBatchV1(m.body, m.code);
                                 else
                                   store.handleChanPush(m.doAction, m.body, m.code);
                               });
}

TEST(FocusStream, WarmUpThenEverythingThenOnlyIncrements) {
  // A frozen market clock in a session: no live pushes mix into the stream.
  StandInProcess server({"--warmup-ms", "300", "--market-time", "2026-12-11T14:00:00", "--speed",
                         "0.000001"});
  ASSERT_TRUE(server.start()) << qPrintable(server.stderrText());
  Session s;
  ASSERT_TRUE(s.open(server));
  pq::ChanDataStore store;
  store.setActiveInstrument("sh600519");

  EXPECT_EQ(focus(s, store, "sh600519").reply, "正在加载");
  pqtest::spinUntil([] { return false; }, 400);

  const FocusOutcome first = focus(s, store, "sh600519");
  ASSERT_TRUE(first.completed) << qPrintable(first.actions.join(' '));
  for (int level = 0; level < 4; ++level) {
    const QString L = QString::number(level);
    EXPECT_TRUE(first.actions.contains("AllChanBars-" + L)) << level;
    EXPECT_TRUE(first.actions.contains("FenXingPoints-" + L)) << level;
    EXPECT_TRUE(first.actions.contains("ZhongShu-" + L)) << level;
    const auto data = store.getChanData("sh600519", L);
    ASSERT_TRUE(data) << level;
    EXPECT_GE(data->bars.size(), 2000) << level;
    EXPECT_FALSE(data->fractals.empty()) << level;
  }
  EXPECT_TRUE(first.actions.contains("ChanStrategySignalBatchV1"));
  const auto daily = store.getChanData("sh600519", "3");
  EXPECT_FALSE(daily->signalStrategies.empty());

  const auto revision = store.getRevision("sh600519", "0");
  const FocusOutcome second = focus(s, store, "sh600519");
  ASSERT_TRUE(second.completed);
  for (const QString &a : second.actions) {
    EXPECT_FALSE(a.startsWith("AllChanBars")) << qPrintable(a);
    EXPECT_FALSE(a.startsWith("FenXingPoints-")) << qPrintable(a);
    EXPECT_FALSE(a.startsWith("ZhongShu-")) << qPrintable(a);
  }
  EXPECT_GT(store.getRevision("sh600519", "0"), revision);
  EXPECT_GE(store.getChanData("sh600519", "0")->bars.size(), 2000);
}

TEST(FocusStream, EveryChunkSizeAndCompressionDeliversTheSameData) {
  const struct {
    const char *compression;
    const char *chunkSize;
  } cases[] = {{"raw", "65536"}, {"zlib", "4096"}, {"none", "1000"}};
  QString reference;
  for (const auto &c : cases) {
    // A fixed, frozen market time keeps the three servers' data identical.
    StandInProcess server({"--warmup-ms", "0", "--compression", c.compression, "--chunk-size",
                           c.chunkSize, "--market-time", "2026-12-11T10:17:20", "--speed",
                           "0.000001"});
    ASSERT_TRUE(server.start()) << qPrintable(server.stderrText());
    Session s;
    ASSERT_TRUE(s.open(server)) << c.compression;
    pq::ChanDataStore store;
    store.setActiveInstrument("sz000001");
    const FocusOutcome f = focus(s, store, "sz000001");
    ASSERT_TRUE(f.completed) << c.compression;
    // The checkpoint is a digest of everything held.
    const QString checkpoint = store.buildCheckpoint("sz000001");
    EXPECT_TRUE(checkpoint.contains("\"order\":3")) << c.compression;
    if (reference.isEmpty()) reference = checkpoint;
    EXPECT_EQ(checkpoint, reference) << c.compression << " " << c.chunkSize;
  }
}

TEST(FocusStream, FocusNeedsASignedInConnectionAndAKnownCode) {
  StandInProcess server({"--warmup-ms", "0"});
  ASSERT_TRUE(server.start());
  WireClient anonymous;
  ASSERT_TRUE(anonymous.open(QUrl(server.url().toString() + "/ws"), server.caPath()));
  auto refused = anonymous.request("FocusCode", js("{}"), QString("sh600519"));
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->success, false);

  Session s;
  ASSERT_TRUE(s.open(server));
  auto unknown = s.control.request("FocusCode", js("{}"), QString("sh999999"));
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->success, false);
}

}  // namespace
