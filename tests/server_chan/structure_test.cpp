#include "bar_series.h"
#include "server/chan/chan_level.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

using pqs::ChanLevelInput;
using pqs::ChanLevelResult;
using pqs::computeChanLevel;

ChanLevelResult level(const std::vector<double> &turns, int perLeg) {
  ChanLevelInput in;
  in.bars = pqtest::zigzag(turns, perLeg);
  return computeChanLevel(in);
}

// "flag/reason" per fractal, "+" marking divergence-measured points' marks.
QString stages(const ChanLevelResult &r) {
  QStringList out;
  for (const pq::ChanFractal &f : r.fractals) {
    QString s = f.structureFlag;
    if (!f.reasonCode.isEmpty()) s += QLatin1Char('/') + f.reasonCode;
    out << s;
  }
  return out.join(QLatin1Char(' '));
}

QString signalsOf(const ChanLevelResult &r) {
  QStringList out;
  for (const pqs::LevelOpportunity &o : r.opportunities) {
    out << o.record.type + QLatin1Char('@') + QString::number(o.record.triggerPrice) +
               QLatin1Char(':') + o.record.status;
  }
  return out.join(QLatin1Char(' '));
}

QString pivotsOf(const ChanLevelResult &r) {
  QStringList out;
  for (const pq::ChanZhongShu &z : r.zhongshu) {
    out << QStringLiteral("[%1,%2]x%3")
               .arg(*z.effectiveLower)
               .arg(*z.effectiveUpper)
               .arg(z.members.size());
  }
  return out.join(QLatin1Char(' '));
}

struct StructureCase {
  const char *name;
  std::vector<double> turns;  // the first is a lead-in, not a stroke point
  const char *stages;
  const char *pivots;
  const char *signals;
};

TEST(ChanStructure, LabelsPivotsAndSignalsOfHandMadeStructures) {
  const StructureCase cases[] = {
      // Up round; B-C-D-E overlap in [12.5, 14]; a strong leave (no
      // divergence) and a pullback that stays above 14: third buy, new round.
      {"pivot then third buy",
       {12, 10, 15, 12, 14, 12.5, 20, 18.5, 21},
       "A B C D E2 E A/A5 B",
       "[12.5,14]x5",
       "ThirdBuy@18.5:Confirmed"},
      // The mirror image: third sell.
      {"pivot then third sell",
       {18, 20, 15, 18, 16, 17.5, 10, 11.5, 9},
       "A B C D E2 E A/A5 B",
       "[16,17.5]x5",
       "ThirdSell@11.5:Confirmed"},
      // Strokes that keep coming back into the pivot extend it.
      {"pivot extension",
       {12, 10, 15, 12, 14, 12.5, 14.5, 13, 13.8, 12.8},
       "A B C D E D1 D1 D1 D1",
       "[12.5,14]x8",
       ""},
      // C below A: the move began at B, downwards.
      {"pullback breaks A", {12, 10, 15, 9, 11, 8}, "A A/A3 B C2 D", "", ""},
      {"no overlap decomposes", {12, 10, 12, 11, 14, 13, 16}, "A B A/A4 B C2 D", "", ""},
      // A steep entering fall, a pivot in [11, 13], a slow leave to a new
      // low: divergence, first buy; the way back into the pivot turns the
      // structure (A1) and the first pullback above 9.5 is the second buy.
      {"divergence, first and second buy",
       {18, 20, 10, 13, 11, 13, 9.5, 12, 10.5, 13},
       "A B C D E2 A/A1 B C2 D",
       "[11,13]x5",
       "FirstBuy@9.5:Confirmed SecondBuy@10.5:Confirmed"},
      // The same, ending while the pullback is still the last stroke.
      {"second buy still a candidate",
       {18, 20, 10, 13, 11, 13, 9.5, 12, 10.5},
       "A B C D E2 A/A1 B C",
       "[11,13]x5",
       "FirstBuy@9.5:Confirmed SecondBuy@10.5:Candidate"},
      // A pullback below the first buy: no second buy, the round goes back (A3).
      {"pullback breaks the first buy",
       {18, 20, 10, 13, 11, 13, 9.5, 12, 9, 10.5},
       "A B C D E2 A/A1 A/A3 B C",
       "[11,13]x5",
       "FirstBuy@9.5:Confirmed"},
  };
  for (const StructureCase &c : cases) {
    SCOPED_TRACE(c.name);
    const ChanLevelResult r = level(c.turns, 5);
    ASSERT_EQ(r.fractals.size(), c.turns.size() - 1);
    EXPECT_EQ(stages(r).toStdString(), c.stages);
    EXPECT_EQ(pivotsOf(r).toStdString(), c.pivots);
    EXPECT_EQ(signalsOf(r).toStdString(), c.signals);
  }
}

}  // namespace

namespace {

double strokeArea(const std::vector<pqs::MacdValue> &macd, int from, int to, bool up) {
  double sum = 0;
  for (int i = from; i <= to; ++i)
    sum += up ? std::max(macd[i].macd, 0.0) : std::max(-macd[i].macd, 0.0);
  return sum;
}

TEST(ChanStructure, DivergentLeaveCarriesItsMarksAndTheTurnIsRecorded) {
  const std::vector<double> turns{18, 20, 10, 13, 11, 13, 9.5, 12, 10.5, 13};
  ChanLevelInput in;
  in.bars = pqtest::zigzag(turns, 5);
  const ChanLevelResult r = computeChanLevel(in);
  ASSERT_EQ(r.fractals.size(), 9u);

  // The premise, measured apart from the engine: the leave E-F (bars 25..30)
  // falls with less MACD area than the entry A-B (bars 5..10).
  const std::vector<pqs::MacdValue> macd = pqs::computeMacd(in.bars);
  ASSERT_LT(strokeArea(macd, 25, 30, false), strokeArea(macd, 5, 10, false));

  const pq::ChanFractal &e2 = r.fractals[4];
  EXPECT_EQ(e2.structureFlag, QStringLiteral("E2"));
  EXPECT_EQ(e2.macdDivergence, std::optional<bool>(true));
  ASSERT_TRUE(e2.macdInfo.has_value());
  EXPECT_TRUE(e2.macdInfo->startsWith(QStringLiteral("▼")));
  EXPECT_TRUE(e2.reasonText.contains(QStringLiteral("MACD背离")));

  const pq::ChanFractal &turn = r.fractals[5];
  EXPECT_EQ(turn.structureFlag, QStringLiteral("A"));
  EXPECT_EQ(turn.reasonCode, QStringLiteral("A1"));
  EXPECT_EQ(turn.changeLog, QStringLiteral("E→A"));
  EXPECT_FALSE(turn.macdDivergence.has_value());
  EXPECT_FALSE(turn.isTop());
  EXPECT_TRUE(turn.upward);
  EXPECT_EQ(turn.time().toQString(), QString::fromStdString(in.bars[30].time));
  EXPECT_DOUBLE_EQ(turn.price(), 9.5);

  // Down round: B and D are bottoms, the higher (D, 11) is the lower edge;
  // C and E are tops at 13.
  ASSERT_EQ(r.zhongshu.size(), 1u);
  const pq::ChanZhongShu &z = r.zhongshu[0];
  ASSERT_TRUE(z.bd && z.ce);
  EXPECT_FALSE(z.bd->isTop());
  EXPECT_DOUBLE_EQ(z.bd->price(), 11);
  EXPECT_TRUE(z.ce->isTop());
  EXPECT_DOUBLE_EQ(z.ce->price(), 13);
  EXPECT_EQ(z.members.front().time(), r.fractals[1].time());
  EXPECT_EQ(z.members.back().time(), r.fractals[5].time());

  const pqs::LevelOpportunity &second = r.opportunities.at(1);
  EXPECT_EQ(second.record.type, QStringLiteral("SecondBuy"));
  EXPECT_DOUBLE_EQ(second.record.invalidationPrice, 9.5);
  EXPECT_EQ(second.record.direction, QStringLiteral("Buy"));
  EXPECT_EQ(second.record.confirmationPeriod, std::optional<QString>(QStringLiteral("1m")));
  EXPECT_TRUE(second.current);
  // The first buy started the round in progress and nothing went below it.
  EXPECT_TRUE(r.opportunities.at(0).current);
}

struct GapCase {
  const char *name;
  int sessionStartsAt;  // bar after which an hour and a half passes
  int gapPoint;         // fractal that carries the gap, -1 for none
  const char *reason;
};

TEST(ChanStructure, SessionGapsInAStrokeMarkItsEndPoint) {
  // Bars 5..10 rise 10 -> 15 a whole price per bar, so every pair gaps;
  // only gaps across a session boundary count.
  const GapCase cases[] = {
      {"inside the rising stroke", 8, 1, "TK2"},
      {"at the top bar itself", 10, 1, "TK"},
      {"before the first point", 3, -1, ""},
      {"no session boundary", -1, -1, ""},
  };
  for (const GapCase &c : cases) {
    SCOPED_TRACE(c.name);
    ChanLevelInput in;
    in.bars = pqtest::zigzag({12, 10, 15, 12, 14, 12.5, 20, 18.5, 21}, 5);
    if (c.sessionStartsAt >= 0) {
      for (std::size_t i = c.sessionStartsAt; i < in.bars.size(); ++i) {
        in.bars[i].time = pqtest::minuteTime(570 + 90 + static_cast<int>(i));
      }
    }
    const ChanLevelResult r = computeChanLevel(in);
    for (int k = 0; k < static_cast<int>(r.fractals.size()); ++k) {
      const pq::ChanFractal &f = r.fractals[k];
      if (k == c.gapPoint) {
        EXPECT_TRUE(f.gapFormed);
        EXPECT_EQ(f.gapBarId, QString::fromStdString(in.bars[c.sessionStartsAt].time));
        EXPECT_EQ(f.reasonCode.toStdString(), c.reason);
      } else {
        EXPECT_FALSE(f.gapFormed) << k;
        EXPECT_TRUE(f.gapBarId.isEmpty());
      }
    }
  }
}

TEST(ChanStructure, OfEqualPivotEdgesTheLaterPointGivesTheEdge) {
  const struct {
    const char *name;
    std::vector<double> turns;
  } cases[] = {
      // B = D at 15 and C = E at 12: the range is [12, 15] either way, and
      // D and E, the later of each pair, are its edge points.
      {"up round", {12, 10, 15, 12, 15, 12, 20, 18.5, 21}},
      {"down round", {18, 20, 15, 18, 15, 18, 10, 11.5, 9}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const ChanLevelResult r = level(c.turns, 5);
    ASSERT_EQ(r.fractals.size(), c.turns.size() - 1);
    ASSERT_EQ(r.zhongshu.size(), 1u);
    const pq::ChanZhongShu &z = r.zhongshu[0];
    ASSERT_TRUE(z.bd && z.ce);
    EXPECT_EQ(z.bd->time(), r.fractals[3].time());  // D
    EXPECT_EQ(z.ce->time(), r.fractals[4].time());  // E
    EXPECT_DOUBLE_EQ(*z.effectiveUpper, std::max(c.turns[2], c.turns[3]));
    EXPECT_DOUBLE_EQ(*z.effectiveLower, std::min(c.turns[2], c.turns[3]));
  }
}

}  // namespace
