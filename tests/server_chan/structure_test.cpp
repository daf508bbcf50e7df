#include "bar_series.h"
#include "chan/chan_level.h"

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
    out << QStringLiteral("[%1,%2]x%3").arg(*z.effectiveLower).arg(*z.effectiveUpper).arg(
               z.members.size());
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
      {"pullback breaks A",
       {12, 10, 15, 9, 11, 8},
       "A A/A3 B C2 D",
       "",
       ""},
      {"no overlap decomposes",
       {12, 10, 12, 11, 14, 13, 16},
       "A B A/A4 B C2 D",
       "",
       ""},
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
