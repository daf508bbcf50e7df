#include "wire/json_error.h"
#include "wire/models/json_read.h"
#include "wire/models/kline_chan.h"

#include <gtest/gtest.h>

#include <functional>

namespace pq {
namespace {

namespace bj = boost::json;

bj::object obj(const char *text) {
  return bj::parse(text).as_object();
}

QString u(const char *s) {
  return QString::fromUtf8(s);
}

TEST(JsonRead, NumberIntegerTextAndBooleanKinds) {
  enum Reader { kNumber, kInteger, kText, kBool, kTruncated };
  struct Case {
    Reader reader;
    const char *json;
    bool throws;
    double expected;  // number-like readers; texts compare below
    const char *text = "";
  } cases[] = {
      {kNumber, R"({"k":3})", false, 3},
      {kNumber, R"({"k":2.5})", false, 2.5},
      {kNumber, R"({"k":18446744073709551615})", false, 18446744073709551615.0},
      {kNumber, R"({"k":null})", false, -1},  // fallback
      {kNumber, R"({})", false, -1},
      {kNumber, R"({"k":"3"})", true, 0},
      {kNumber, R"({"k":true})", true, 0},
      {kInteger, R"({"k":5})", false, 5},
      {kInteger, R"({"k":-5})", false, -5},
      {kInteger, R"({"k":5.5})", true, 0},
      {kInteger, R"({"k":5.0})", true, 0},
      {kInteger, R"({"k":"5"})", true, 0},
      {kInteger, R"({"k":18446744073709551615})", true, 0},
      {kInteger, R"({"k":null})", false, -1},
      {kTruncated, R"({"k":2.9})", false, 2},
      {kTruncated, R"({"k":-2.9})", false, -2},
      {kTruncated, R"({"k":1e300})", false, 9223372036854775807.0},
      {kTruncated, R"({"k":"2"})", true, 0},
      {kBool, R"({"k":true})", false, 1},
      {kBool, R"({"k":1})", true, 0},
      {kBool, R"({"k":"true"})", true, 0},
      {kText, R"({"k":"abc"})", false, 0, "abc"},
      {kText, R"({"k":"\u4e2d"})", false, 0, "中"},
      {kText, R"({"k":null})", false, 0, "fb"},
      {kText, R"({"k":3})", true, 0},
      {kText, R"({"k":[]})", true, 0},
  };
  for (const Case &c : cases) {
    const bj::object o = obj(c.json);
    std::function<void()> read;
    double got = 0;
    QString gotText;
    switch (c.reader) {
      case kNumber:
        read = [&] { got = json::number(o, "k", -1); };
        break;
      case kInteger:
        read = [&] { got = static_cast<double>(json::integer(o, "k", -1)); };
        break;
      case kTruncated:
        read = [&] { got = static_cast<double>(json::truncated(o, "k", -1)); };
        break;
      case kBool:
        read = [&] { got = json::boolean(o, "k", false) ? 1 : 0; };
        break;
      case kText:
        read = [&] { gotText = json::text(o, "k", QStringLiteral("fb")); };
        break;
    }
    if (c.throws) {
      try {
        read();
        ADD_FAILURE() << "no type error for " << c.json;
      } catch (const JsonTypeError &e) {
        EXPECT_NE(std::string(e.what()).find("\"k\""), std::string::npos) << e.what();
      }
      continue;
    }
    EXPECT_NO_THROW(read()) << c.json;
    if (c.reader == kText) {
      EXPECT_EQ(gotText, u(c.text)) << c.json;
    } else {
      EXPECT_EQ(got, c.expected) << c.json;
    }
  }
}

TEST(JsonRead, AnyValueAsTextNeverFails) {
  struct Case {
    const char *json;
    const char *text;
  } cases[] = {
      {R"({"k":3})", "3"},
      {R"({"k":-3})", "-3"},
      {R"({"k":18446744073709551615})", "18446744073709551615"},
      {R"({"k":true})", "true"},
      {R"({"k":false})", "false"},
      {R"({"k":2.5})", "2.5"},
      {R"({"k":0.1})", "0.1"},
      {R"({"k":100.0})", "100"},
      {R"({"k":-0.0})", "0"},
      {R"({"k":123456789.125})", "123456789.125"},
      {R"({"k":1e21})", "1e+21"},
      {R"({"k":1e20})", "100000000000000000000"},
      {R"({"k":"s"})", "s"},
      {R"({"k":[1,"a"]})", "[1,\"a\"]"},
      {R"({"k":{"a":1}})", "{\"a\":1}"},
      {R"({"k":null})", "fallback"},
      {R"({})", "fallback"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(json::anyText(obj(c.json), "k", QStringLiteral("fallback")), u(c.text)) << c.json;
  }
}

TEST(JsonRead, IsoDatesParseOrGiveNothing) {
  struct Case {
    const char *text;
    bool valid;
    const char *iso;  // expected re-rendering
  } cases[] = {
      {"2024-03-05T09:30:00", true, "2024-03-05T09:30:00.000"},
      {"2024-03-05 09:30:00", true, "2024-03-05T09:30:00.000"},
      {"2024-03-05T09:30:00.250Z", true, "2024-03-05T09:30:00.250Z"},
      {"2024-03-05T09:30:00+08:00", true, "2024-03-05T09:30:00.000+08:00"},
      {"2024-03-05", true, "2024-03-05T00:00:00.000"},
      {"yesterday", false, ""},
      {"2024-13-05T09:30:00", false, ""},
      {"", false, ""},
  };
  for (const Case &c : cases) {
    const auto dt = json::parseIsoDateTime(u(c.text));
    ASSERT_EQ(dt.has_value(), c.valid) << c.text;
    if (dt) {
      EXPECT_EQ(json::isoText(*dt), u(c.iso)) << c.text;
    }
  }
}

TEST(ChanRecords, BarWithOnlyIndexTakesDefaults) {
  const ChanBar bar = ChanBar::fromJson(obj(R"({"I":5})"));
  EXPECT_EQ(bar.index, 5);
  EXPECT_EQ(bar.high, 0);
  EXPECT_EQ(bar.low, 0);
  EXPECT_FALSE(bar.isFinal);
  EXPECT_TRUE(bar.ohlcv.time.isEmpty());
  EXPECT_EQ(bar.ohlcv, MarketOhlcvPayload{});
  EXPECT_FALSE(bar.ohlcv.dif.has_value());

  const ChanBar full = ChanBar::fromJson(obj(
      R"({"H":11,"L":9.5,"C":true,"I":7,"B":{"I":"2024-03-05T09:31:00","O":10,"H":11.5,
          "L":9,"C":10.5,"Vl":1200,"D":0.1,"A":null,"V":-0.2}})"));
  EXPECT_EQ(full.ohlcv.time.toQString(), QStringLiteral("2024-03-05T09:31:00"));
  EXPECT_EQ(full.ohlcv.close, 10.5);
  EXPECT_EQ(*full.ohlcv.dif, 0.1);
  EXPECT_FALSE(full.ohlcv.dea.has_value());
  EXPECT_EQ(*full.ohlcv.macd, -0.2);
  EXPECT_EQ(full.effectiveHigh(), 11);
  EXPECT_EQ(bar.effectiveHigh(), 0);
}

TEST(ChanRecords, MalformedRecordsFailTheRead) {
  struct Case {
    const char *name;
    std::function<void(const bj::object &)> read;
    const char *json;
  };
  const auto bar = [](const bj::object &o) { ChanBar::fromJson(o); };
  const auto fractal = [](const bj::object &o) { ChanFractal::fromJson(o); };
  const auto pivot = [](const bj::object &o) { ChanZhongShu::fromJson(o); };
  const auto opp = [](const bj::object &o) { ChanSignalOpportunity::fromJson(o); };
  const auto desc = [](const bj::object &o) { ChanSignalStrategyDescriptor::fromJson(o); };
  const auto sig = [](const bj::object &o) { ChanStructureSignal::fromJson(o); };
  const Case cases[] = {
      {"bar index text", bar, R"({"I":"5"})"},
      {"bar index with fraction", bar, R"({"I":5.5})"},
      {"bar raw not object", bar, R"({"B":"x"})"},
      {"raw time number", bar, R"({"B":{"I":5}})"},
      {"raw close text", bar, R"({"B":{"C":"1"}})"},
      {"raw dif text", bar, R"({"B":{"D":"1"}})"},
      {"bar final number", bar, R"({"C":1})"},
      {"fractal type fraction", fractal, R"({"C1":4.5})"},
      {"fractal middle bar list", fractal, R"({"K2":[]})"},
      {"fractal unkept C number", fractal, R"({"C":3})"},
      {"fractal unkept K1 text", fractal, R"({"K1":"x"})"},
      {"fractal unkept K3 bad bar", fractal, R"({"K3":{"I":"x"}})"},
      {"fractal unkept M number", fractal, R"({"M":1})"},
      {"fractal divergence text", fractal, R"({"H":"yes"})"},
      {"fractal macd info number", fractal, R"({"S3":1})"},
      {"fractal price text", fractal, R"({"EffectivePrice":"1"})"},
      {"pivot member not object", pivot, R"({"zsLst":[1]})"},
      {"pivot members not list", pivot, R"({"zsLst":{}})"},
      {"pivot boundary text", pivot, R"({"BD":"x"})"},
      {"pivot nested member bad", pivot, R"({"zsLst":[{"K2":{"I":"1"}}]})"},
      {"opportunity price text", opp, R"({"TriggerPrice":"1"})"},
      {"opportunity reasons text", opp, R"({"Reasons":"x"})"},
      {"opportunity center text", opp, R"({"CenterUpper":"x"})"},
      {"descriptor sort order text", desc, R"({"SortOrder":"2"})"},
      {"signal is-up text", sig, R"({"IsUp":"yes"})"},
      {"signal time number", sig, R"({"Time":5})"},
  };
  for (const Case &c : cases) {
    EXPECT_THROW(c.read(obj(c.json)), JsonTypeError) << c.name;
  }
}

TEST(ChanRecords, LenientFieldsNeverFail) {
  const ChanFractal f = ChanFractal::fromJson(obj(R"({"EX":3,"C":"c","M":"m","K1":{"I":1}})"));
  EXPECT_EQ(f.reasonText, QStringLiteral("3"));

  const ChanSignalOpportunity o = ChanSignalOpportunity::fromJson(obj(
      R"({"Id":17,"Status":true,"TriggerTime":"not a date","Reasons":["a",2,null],
          "ConfirmationPeriod":5})"));
  EXPECT_EQ(o.id, QStringLiteral("17"));
  EXPECT_EQ(o.status, QStringLiteral("true"));
  EXPECT_FALSE(o.triggerTime.has_value());
  EXPECT_EQ(o.reasons, (QStringList{"a", "2", "null"}));
  EXPECT_EQ(o.confirmationPeriod, QStringLiteral("5"));
  EXPECT_FALSE(ChanSignalOpportunity::fromJson(obj("{}")).confirmationPeriod.has_value());

  struct DescCase {
    const char *json;
    bool isDefault;
    std::int64_t sortOrder;
  } descCases[] = {
      {R"({"IsDefault":true,"SortOrder":2.9})", true, 2},
      {R"({"IsDefault":"true","SortOrder":-2.9})", false, -2},
      {R"({"IsDefault":1})", false, 0},
      {R"({"IsDefault":null,"SortOrder":30})", false, 30},
  };
  for (const DescCase &c : descCases) {
    const auto d = ChanSignalStrategyDescriptor::fromJson(obj(c.json));
    EXPECT_EQ(d.isDefault, c.isDefault) << c.json;
    EXPECT_EQ(d.sortOrder, c.sortOrder) << c.json;
  }
}

TEST(ChanRecords, RepeatedFractalTextsShareOneCopy) {
  const ChanFractal a = ChanFractal::fromJson(obj(R"({"S":"B1","F":"A1","EX":"顶分型确认"})"));
  const ChanFractal b = ChanFractal::fromJson(obj(R"({"S":"B1","F":"A1","EX":"顶分型确认"})"));
  EXPECT_EQ(a.structureFlag.constData(), b.structureFlag.constData());
  EXPECT_EQ(a.reasonText.constData(), b.reasonText.constData());
  EXPECT_EQ(b.reasonText, u("顶分型确认"));
  const ChanFractal c = ChanFractal::fromJson(obj(R"({"S":"B2","EX":12})"));
  EXPECT_EQ(c.structureFlag, QStringLiteral("B2"));
  EXPECT_EQ(c.reasonText, QStringLiteral("12"));
}

TEST(ChanRecords, FractalKindAndDrawingPrice) {
  struct Case {
    const char *json;
    bool top;
    double price;
  } cases[] = {
      {R"({"C1":4,"K2":{"H":12,"L":8,"B":{"H":13,"L":7}}})", true, 12},
      {R"({"C1":4,"K2":{"H":0,"L":8,"B":{"H":13,"L":7}}})", true, 13},
      {R"({"C1":5,"K2":{"H":12,"L":8,"B":{"H":13,"L":7}}})", false, 8},
      {R"({"C1":1,"K2":{"H":12,"L":0,"B":{"H":13,"L":7}}})", false, 7},
      {R"({"K2":{"H":12,"L":8}})", false, 8},
      {R"({"C1":4,"K2":{"H":12},"EffectivePrice":12.5})", true, 12.5},
  };
  for (const Case &c : cases) {
    const ChanFractal f = ChanFractal::fromJson(obj(c.json));
    EXPECT_EQ(f.isTop(), c.top) << c.json;
    EXPECT_EQ(f.price(), c.price) << c.json;
  }
  const ChanFractal plain = ChanFractal::fromJson(obj("{}"));
  EXPECT_FALSE(plain.macdDivergence.has_value());
  EXPECT_FALSE(plain.gapFormed);
  EXPECT_FALSE(plain.macdInfo.has_value());
}

TEST(ChanRecords, OpportunityDerivedProperties) {
  struct Case {
    const char *json;
    const char *label;
    bool confirmed;
    bool buy;
  } cases[] = {
      {R"({"Type":"InternalSecondSell","ShortLabel":""})", "内2卖", false, false},
      {R"({"Type":"FirstBuy","Status":"Confirmed","Direction":"Buy"})", "1买", true, true},
      {R"({"Type":"ThirdSell","ShortLabel":"三卖"})", "三卖", false, false},
      {R"({"Type":"Breakout","Status":"confirmed","Direction":"buy"})", "Breakout", false, false},
      {R"({})", "", false, false},
  };
  for (const Case &c : cases) {
    const auto o = ChanSignalOpportunity::fromJson(obj(c.json));
    EXPECT_EQ(o.shortLabel(), u(c.label)) << c.json;
    EXPECT_EQ(o.isConfirmed(), c.confirmed) << c.json;
    EXPECT_EQ(o.isBuy(), c.buy) << c.json;
  }
}

TEST(ChanRecords, BuySignalTakesSecondField) {
  struct Case {
    const char *line;
    const char *text;  // nullptr: nothing
  } cases[] = {
      {"600000,2买,09:30", "2买"}, {"a,b", "b"}, {"a,", nullptr}, {"a", nullptr}, {"", nullptr},
  };
  for (const Case &c : cases) {
    const auto s = BuySignal::fromLine(u(c.line));
    ASSERT_EQ(s.has_value(), c.text != nullptr) << c.line;
    if (s) {
      EXPECT_EQ(s->text, u(c.text));
    }
  }
}

ChanSignalStrategyLevelData levelData(const char *trend) {
  ChanSignalStrategyLevelData d;
  d.trendState = u(trend);
  ChanSignalOpportunity o;
  o.id = u(trend);
  d.signals = {o};
  return d;
}

TEST(ChanRecords, StrategyResolutionFallsBackInOrder) {
  ChanData two;
  two.signalStrategies = {ChanSignalStrategyDescriptor{"a", "A", "", "", false, 1},
                          ChanSignalStrategyDescriptor{"b", "B", "", "", false, 2}};
  two.signalStrategyResults = {{"a", levelData("TrendA")}, {"b", levelData("TrendB")}};
  ChanData noDefault = two;
  ChanData reversed = two;
  reversed.signalStrategies = {two.signalStrategies[1], two.signalStrategies[0]};
  two.defaultSignalStrategyId = "b";
  ChanData onlyListed = two;
  onlyListed.defaultSignalStrategyId = "gone";

  struct Case {
    const char *name;
    const ChanData *data;
    const char *requested;
    const char *resolved;
  } cases[] = {
      {"requested has results", &two, "a", "a"},
      {"unknown falls to default", &two, "x", "b"},
      {"empty default, first listed", &noDefault, "x", "a"},
      {"list order decides", &reversed, "x", "b"},
      {"default without results", &onlyListed, "", "a"},
      {"no results at all", &ChanData::empty(), "a", ""},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(c.data->resolveSignalStrategyId(u(c.requested)), u(c.resolved)) << c.name;
  }

  const ChanData selected = two.selectSignalStrategy("x");
  EXPECT_EQ(selected.trendState, QStringLiteral("TrendB"));
  EXPECT_EQ(selected.structureOpportunities.size(), 1);
  EXPECT_EQ(selected.structureOpportunities[0].id, QStringLiteral("TrendB"));
  EXPECT_EQ(selected.centerPhase, QStringLiteral("NoCenter"));
  EXPECT_EQ(selected.signalStrategies, two.signalStrategies);

  const ChanData unchanged = ChanData::empty().selectSignalStrategy("a");
  EXPECT_EQ(unchanged.trendState, QStringLiteral("Unknown"));
  EXPECT_TRUE(unchanged.structureOpportunities.isEmpty());
}

TEST(ChanRecords, EmptySnapshotDefaultsAndSharedCopies) {
  const ChanData &e = ChanData::empty();
  EXPECT_EQ(&e, &ChanData::empty());
  EXPECT_TRUE(e.bars.empty());
  EXPECT_FALSE(e.wght);
  EXPECT_FALSE(e.currentSignal.has_value());
  EXPECT_EQ(e.trendState, QStringLiteral("Unknown"));
  EXPECT_EQ(e.centerPhase, QStringLiteral("NoCenter"));
  EXPECT_EQ(e.defaultSignalStrategyId, QString());

  ChanData d;
  d.bars = std::vector<ChanBar>(3);
  const ChanData copy = d.copyWith(QStringLiteral("Up"), std::nullopt, std::nullopt, std::nullopt);
  EXPECT_EQ(copy.bars.shared(), d.bars.shared());  // bars shared, not copied
  EXPECT_EQ(copy.trendState, QStringLiteral("Up"));
  EXPECT_EQ(copy.centerPhase, QStringLiteral("NoCenter"));
}

TEST(ChanRecords, WritersRoundTrip) {
  ChanBar bar;
  bar.high = 12.25;
  bar.low = 9.5;
  bar.index = 42;
  bar.isFinal = true;
  bar.ohlcv = {BarTime(QStringLiteral("2024-03-05T09:31:00")),
               10,
               12.5,
               9.25,
               11,
               12345,
               0.5,
               std::nullopt,
               -1.25};

  ChanFractal top;
  top.fractalType = 4;
  top.middleBar = bar;
  top.upward = true;
  top.structureFlag = "B1";
  top.reasonCode = "TK2";
  top.changeLog = u("改");
  top.reasonText = u("说明");
  top.macdDivergence = false;
  top.macdInfo = "m";
  top.gapFormed = true;
  top.gapBarId = "2024-03-05 09:30";
  top.effectivePrice = 12.75;
  ChanFractal bottom;
  bottom.middleBar.ohlcv.time = BarTime(QStringLiteral("2024-03-05T10:00:00+08:00 (long time)"));

  ChanZhongShu pivot;
  pivot.members = {bottom, top};
  pivot.bd = top;
  pivot.effectiveLower = 9.75;

  ChanSignalOpportunity opp;
  opp.id = "o1";
  opp.type = "SecondBuy";
  opp.status = "Candidate";
  opp.direction = "Buy";
  opp.period = "5m";
  opp.confirmationPeriod = "30m";
  opp.triggerTime = json::parseIsoDateTime("2024-03-05T10:15:00.500+08:00");
  opp.triggerPrice = 10.5;
  opp.invalidationPrice = 9.75;
  opp.centerUpper = 11;
  opp.title = u("二买");
  opp.reasons = {"r1", u("理由")};

  ChanStructureSignal sig{u("向上"), true, "C2", "2024-03-05"};
  ChanSignalStrategyDescriptor desc = ChanSignalStrategyDescriptor::standardStructure();

  const auto reread = [](const bj::object &o) { return bj::parse(bj::serialize(o)).as_object(); };
  EXPECT_EQ(ChanBar::fromJson(reread(bar.toJson())), bar);
  EXPECT_EQ(ChanBar::fromJson(reread(ChanBar{}.toJson())), ChanBar{});
  EXPECT_EQ(ChanFractal::fromJson(reread(top.toJson())), top);
  EXPECT_EQ(ChanFractal::fromJson(reread(bottom.toJson())), bottom);
  EXPECT_EQ(ChanZhongShu::fromJson(reread(pivot.toJson())), pivot);
  EXPECT_EQ(ChanZhongShu::fromJson(reread(ChanZhongShu{}.toJson())), ChanZhongShu{});
  EXPECT_EQ(ChanSignalOpportunity::fromJson(reread(opp.toJson())), opp);
  EXPECT_EQ(ChanStructureSignal::fromJson(reread(sig.toJson())), sig);
  EXPECT_EQ(ChanSignalStrategyDescriptor::fromJson(reread(desc.toJson())), desc);
}

TEST(BarTimeText, InlineAndHeapTextsBehaveAlike) {
  const QString texts[] = {
      "",
      "2024-03-05",
      "2024-03-05T09:30:00.000",
      "2024-03-05T09:30:00.0001",
      "2024-03-05T09:30:00.000+08:00",
      u("二〇二四年三月五日上午九点三十分"),
  };
  for (const QString &t : texts) {
    BarTime a(t);
    EXPECT_EQ(a.toQString(), t);
    BarTime copy = a;
    BarTime moved = std::move(copy);
    EXPECT_EQ(moved, a);
    EXPECT_EQ(copy, BarTime());  // NOLINT: a moved-from time is empty
    BarTime assigned(QStringLiteral("x"));
    assigned = a;
    EXPECT_EQ(assigned.toQString(), t);
    EXPECT_EQ(assigned, a);
    assigned = assigned;  // self-assignment keeps the text
    EXPECT_EQ(assigned.toQString(), t);
    BarTime longer(QStringLiteral("2099-12-31T23:59:59.999+14:00"));
    longer = std::move(moved);
    EXPECT_EQ(longer.toQString(), t);
    // Equality sees the text only, whatever the longer text left behind.
    EXPECT_EQ(longer, a);
    EXPECT_NE(longer, BarTime(QStringLiteral("2099-12-31T23:59:59.999+14:00")));
  }
  EXPECT_LT(BarTime(QStringLiteral("2024-03-05T09:30:00")),
            BarTime(QStringLiteral("2024-03-05T09:31:00")));
  EXPECT_LT(BarTime(QStringLiteral("2024-03-05")),
            BarTime(QStringLiteral("2024-03-05T00:00:00.000+08:00")));
}

}  // namespace
}  // namespace pq
