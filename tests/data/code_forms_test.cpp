#include "data/store/code_forms.h"

#include <gtest/gtest.h>
#include <boost/json.hpp>

namespace pq {
namespace {

QString u(const char *s) {
  return QString::fromUtf8(s);
}

TEST(CodeForms, NormalizeCodeKeepsTheMarket) {
  struct Case {
    const char *in;
    const char *out;
  } cases[] = {
      {"600000", "sh600000"},
      {"sh600000", "sh600000"},
      {"SH600000", "sh600000"},
      {"  sz000001 ", "sz000001"},
      {"000001", "sz000001"},
      {"sh000001", "sh000001"},  // the index, not the bank
      {"Bj830001", "bj830001"},
      {"hf123456", "hf123456"},
      {"sh 600000", "sh600000"},
      {"QH:SHFE:RB2510", "qh:shfe:rb2510"},
      {" qh:dce:m2509 ", "qh:dce:m2509"},
      {"shsh600000", "shsh600000"},
      {"900001", "900001"},  // no market can be told
      {"AbC", "AbC"},
      {"", ""},
      {"sh", ""},
  };
  for (const Case &c : cases) EXPECT_EQ(normalizeCode(u(c.in)), u(c.out)) << c.in;
}

TEST(CodeForms, AnIndexIsToldByItsMarketAndDigits) {
  struct Case {
    const char *code;
    bool index;
  } cases[] = {
      {"sh000001", true},  {"SH000300", true},         {" sz399001 ", true},
      {"sz399006", true},  {"sz000001", false},  // 平安银行: Shenzhen's 000 is a stock
      {"sh600519", false}, {"000001", false},    // no market: not told
      {"sh00000a", false}, {"qh:CFFEX:IF2612", false}, {"", false},
  };
  for (const Case &c : cases) EXPECT_EQ(isIndexCode(u(c.code)), c.index) << c.code;
}

TEST(CodeForms, EnsureServerCodeAddsTheMarketPrefix) {
  struct Case {
    const char *in;
    const char *out;
  } cases[] = {
      {"600000", "sh600000"},
      {"000001", "sz000001"},
      {"300750", "sz300750"},
      {"430047", "bj430047"},
      {"830001", "bj830001"},
      {" 688001 ", "sh688001"},
      {"SH600000", "sh600000"},
      {"Sz000001", "sz000001"},
      {"HF123456", "hf123456"},
      {"60000", "60000"},
      {"6000001", "6000001"},
      {"qh:SHFE:rb2510", "qh:SHFE:rb2510"},
      {"900001", "900001"},
      {"６００００0", "６００００0"},
      {"", ""},
  };
  for (const Case &c : cases) EXPECT_EQ(ensureServerCode(u(c.in)), u(c.out)) << c.in;
}

TEST(CodeForms, StoreKeyUsesCodeOrActiveCode) {
  struct Case {
    std::optional<QString> code;
    const char *level;
    const char *active;
    const char *key;
  } cases[] = {
      {QStringLiteral("sh600000"), "0", "000001", "sh600000_0"},
      {std::nullopt, "2", "SZ000001", "sz000001_2"},
      {std::nullopt, "1", "", "1"},
      {QStringLiteral("  "), "3", "600000", "3"},
      {QStringLiteral("QH:a:B"), "signals", "", "qh:a:b_signals"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(getChanDataKey(c.code, u(c.level), u(c.active)), u(c.key)) << c.key;
  }
}

TEST(CodeForms, EnsureParsedUnwrapsOnlyJsonText) {
  namespace bj = boost::json;
  struct Case {
    bj::value in;
    bj::value out;
  } cases[] = {
      {bj::value("[1,2]"), bj::parse("[1,2]")},
      {bj::value("  {\"a\":\"中\"}"), bj::parse("{\"a\":\"中\"}")},
      {bj::value("[1,"), bj::value("[1,")},  // broken JSON stays text
      {bj::value("plain"), bj::value("plain")},
      {bj::value("3"), bj::value("3")},
      {bj::value(""), bj::value("")},
      {bj::parse("[\"[1]\"]"), bj::parse("[\"[1]\"]")},  // only the outer text is unwrapped
      {bj::value(5), bj::value(5)},
      {bj::value(nullptr), bj::value(nullptr)},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(ensureParsed(c.in), c.out) << bj::serialize(c.in);
  }
}

}  // namespace
}  // namespace pq
