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

// A signed-in control connection with an authenticated data connection.
struct Session {
  WireClient control;
  WireClient data;

  bool open(StandInProcess &server) {
    if (!control.open(QUrl(server.url().toString() + "/ws"), server.caPath())) return false;
    if (!control.request("GetImageCode", js(""))) return false;
    const QString code = server.waitForCode("image");
    auto login = control.request(
        "Login",
        boost::json::object{{"UserPhone", "13800000000"}, {"UserPass", js(server.demoPassword())},
                            {"ImageCode", js(code)}, {"ClientType", "app"}, {"Platform", "windows"}},
        QString());
    if (!login || login->success != true) return false;
    const auto body = login->parsedBody().as_object();
    if (!data.open(QUrl(server.url().toString() + "/data"), server.caPath())) return false;
    if (!data.waitForAction("OpenSuccess")) return false;
    auto auth = data.request("DataAuth", boost::json::object{{"token", body.at("reloadtoken")},
                                                             {"sessionId", body.at("sessionId")}});
    return auth && auth->success == true;
  }
};

struct FocusOutcome {
  QString reply;          // "正在加载" or the sync id
  QStringList actions;    // chart pushes received before "SyncComplete", in order
  bool completed = false;
};

// Sends one FocusCode and, when a sync id comes back, applies the stream to
// `store` up to the matching "SyncComplete".
FocusOutcome focus(Session &s, pq::ChanDataStore &store, const QString &code) {
  FocusOutcome out;
  auto reply = s.control.request("FocusCode", js(store.buildCheckpoint(code)), code, 20000);
  if (!reply || reply->success == false) return out;
  const auto body = reply->parsedBody();
  if (body.is_string()) {
    out.reply = QString::fromStdString(std::string(body.as_string()));
    return out;
  }
  out.reply = QString::fromStdString(std::string(body.as_object().at("syncId").as_string()));
  while (auto m = s.data.waitFor([](const auto &) { return true; }, 20000)) {
    if (m->doAction == "SyncComplete") {
      out.completed = m->parsedBody().as_object().at("syncId").as_string() ==
                      out.reply.toStdString();
      break;
    }
    out.actions << m->doAction;
    if (m->doAction == "ChanStrategySignalBatchV1")
      store.handleChanStrategySignalBatchV1(m->body, m->code);
    else
      store.handleChanPush(m->doAction, m->body, m->code);
  }
  return out;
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
