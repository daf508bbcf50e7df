// The code finder's memory: what a typed text finds before the server
// answers, and the server's own answer once it has.
#include "data/search/code_index.h"

#include <gtest/gtest.h>

namespace {

using pq::CodeIndex;
using pq::CodeIndexEntry;

// Reduces entries to their codes in result order, so that one comparison checks both the matches
// and their ranking.
QStringList codes(const std::vector<CodeIndexEntry> &entries) {
  QStringList out;
  for (const auto &e : entries) out << e.code;
  return out;
}

// The label drops the market prefix or everything up to the last colon, so sh600519 shows as
// 600519 and qh:SHFE:rb2705 as rb2705. The futures prefix is recognised in either case and kept as
// typed.
TEST(CodeIndex, EntriesTakeTheServerFormAndAShortLabel) {
  struct Case {
    const char *code;
    const char *serverCode;
    const char *label;
    bool futures;
  };
  const Case cases[] = {
      {"600519", "sh600519", "600519", false},
      {"SZ000001", "sz000001", "000001", false},
      {"qh:SHFE:rb2705", "qh:SHFE:rb2705", "rb2705", true},
      {"QH:rb2705", "QH:rb2705", "rb2705", true},
  };
  for (const auto &c : cases) {
    const auto e = CodeIndexEntry::of(QString::fromUtf8(c.code), QStringLiteral("n"));
    EXPECT_EQ(e.code, QString::fromUtf8(c.serverCode)) << c.code;
    EXPECT_EQ(e.label, QString::fromUtf8(c.label)) << c.code;
    EXPECT_EQ(e.futures, c.futures) << c.code;
  }
}

TEST(CodeIndex, LocalMatchesRankCodesThenNamesThenTheServersEarlierAnswer) {
  CodeIndex index;
  index.add({CodeIndexEntry::of(QStringLiteral("sh600519"), QStringLiteral("贵州茅台")),
             CodeIndexEntry::of(QStringLiteral("sz000858"), QStringLiteral("五粮液")),
             CodeIndexEntry::of(QStringLiteral("sh600000"), QStringLiteral("浦发银行")),
             CodeIndexEntry::of(QStringLiteral("sz000001"), QStringLiteral("平安银行")),
             CodeIndexEntry::of(QStringLiteral("qh:SHFE:rb2705"), QStringLiteral("螺纹钢2705"))});
  // Initials are matched by the server only; its answer to "gz" still helps "gzm".
  index.remember(QStringLiteral("gz"),
                 {CodeIndexEntry::of(QStringLiteral("sh600519"), QStringLiteral("贵州茅台"))});

  struct Case {
    const char *text;
    QStringList codes;
    bool exact;
  };
  // The expected order is neither insertion order nor that of the prefixed codes: for the bank
  // names sz000001 comes before sh600000, although it was added later and sh sorts before sz. The
  // text is trimmed and its case ignored, so " GZ " finds the answer remembered for "gz" and
  // counts as exact, whereas "gzm" merely borrows it and does not.
  const Case cases[] = {
      {"600", {"sh600000", "sh600519"}, false},
      {"0051", {"sh600519"}, false},  // anywhere in the code
      {"银行", {"sz000001", "sh600000"}, false},
      {"平安", {"sz000001"}, false},
      {"RB27", {"qh:SHFE:rb2705"}, false},
      {"gzm", {"sh600519"}, false},
      {"gz", {"sh600519"}, true},
      {" GZ ", {"sh600519"}, true},
      {"zzz", {}, false},
      {"", {}, false},
  };
  for (const auto &c : cases) {
    const auto match = index.lookup(QString::fromUtf8(c.text));
    EXPECT_EQ(codes(match.entries), c.codes) << c.text;
    EXPECT_EQ(match.exact, c.exact) << c.text;
  }
  // All five codes contain a 0, so the two results come from the limit and not from a lack of
  // matches.
  EXPECT_EQ(index.lookup(QStringLiteral("0"), 2).entries.size(), 2u);
}

TEST(CodeIndex, TheServersAnswerReplacesLocalGuessesAndKeepsKnownNames) {
  CodeIndex index;
  index.add({CodeIndexEntry::of(QStringLiteral("sh600519"), QStringLiteral("贵州茅台"))});
  // A later answer without a name does not blank the known one.
  index.remember(QStringLiteral("6005"),
                 {CodeIndexEntry::of(QStringLiteral("sh600519"), {}),
                  CodeIndexEntry::of(QStringLiteral("sh600500"), QStringLiteral("中化国际"))});
  const auto match = index.lookup(QStringLiteral("6005"));
  ASSERT_TRUE(match.exact);
  // The server's order is kept: ranked by code, sh600500 would come first.
  ASSERT_EQ(codes(match.entries), (QStringList{"sh600519", "sh600500"}));
  EXPECT_EQ(match.entries[0].name, QStringLiteral("贵州茅台"));
  // An empty answer is an answer: nothing matches.
  index.remember(QStringLiteral("9999"), {});
  // The exact flag is what tells a remembered empty answer from a text nobody has asked about;
  // both have no entries.
  EXPECT_TRUE(index.lookup(QStringLiteral("9999")).exact);
  EXPECT_TRUE(index.lookup(QStringLiteral("9999")).entries.empty());
  // Remembering an answer also adds its entries to the index. sh600519 was known already and
  // counts once, sh600500 is new, and the empty answer adds nothing.
  EXPECT_EQ(index.size(), 2);
}

}  // namespace
