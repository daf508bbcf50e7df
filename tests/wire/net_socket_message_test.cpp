/*
 * Exercises NetSocketMessage, an envelope of action, optional code, JSON body, optional request ID
 * and optional success flag, along with the JSON text and version helpers around it. The read
 * tests parse text into the type, the write tests serialise it and read the result back, and the
 * view tests cover the texts derived from its body and fields. The remaining tests call free
 * functions directly, for number formatting, lenient parsing, version comparison and escape
 * decoding.
 */
#include "wire/net_socket_message.h"
#include "wire/json_error.h"
#include "wire/json_text.h"
#include "wire/version.h"

#include <boost/json.hpp>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

namespace json = boost::json;
using pq::NetSocketMessage;

// The body comes before the code here because most cases set only a body, while the aggregate
// returned below takes the code first. Keep the two orders apart when adding a field.
NetSocketMessage message(const char *action, json::value body = nullptr,
                         std::optional<QString> code = std::nullopt,
                         std::optional<qint64> id = std::nullopt,
                         std::optional<bool> success = std::nullopt) {
  return {QString::fromUtf8(action), std::move(code), std::move(body), id, success};
}

// as_object throws when the top level is not an object, so the texts passed in must be JSON
// objects.
NetSocketMessage readMessage(const std::string &text) {
  return NetSocketMessage::fromJson(json::parse(text).as_object());
}

struct ReadCase {
  const char *name;
  const char *json;
  const char *doAction;
  // An empty optional means the parsed message must not have the field at all, which differs from
  // an empty string.
  std::optional<const char *> code;
  std::optional<qint64> clientRequestID;
  std::optional<bool> success;
  const char *body;  // serialised Body, "null" when absent
};

// A missing key and an explicit null must read the same. The large ID is 2^53 + 1, which a double
// would round to 9007199254740992, so the case fails if the ID ever passes through floating point.
TEST(NetSocketMessageRead, ReadsKeysWithTheirDefaults) {
  const ReadCase cases[] = {
      {"all keys",
       R"({"DoAction":"Login","Code":"sh600000","Body":{"a":[1,2]},"ClientRequestID":7,"Success":false})",
       "Login", "sh600000", 7, false, R"({"a":[1,2]})"},
      {"missing action reads as empty", R"({"Body":"x"})", "", std::nullopt, std::nullopt,
       std::nullopt, R"("x")"},
      {"null keys read as absent",
       R"({"DoAction":null,"Code":null,"Body":null,"ClientRequestID":null,"Success":null})", "",
       std::nullopt, std::nullopt, std::nullopt, "null"},
      {"unknown keys ignored", R"({"DoAction":"Heart","Extra":{"x":1},"Success":true})", "Heart",
       std::nullopt, std::nullopt, true, "null"},
      {"large request id", R"({"DoAction":"A","ClientRequestID":9007199254740993})", "A",
       std::nullopt, 9007199254740993LL, std::nullopt, "null"},
  };
  for (const ReadCase &c : cases) {
    SCOPED_TRACE(c.name);
    const NetSocketMessage m = readMessage(c.json);
    EXPECT_EQ(m.doAction.toStdString(), c.doAction);
    EXPECT_EQ(m.code.has_value(), c.code.has_value());
    // EXPECT does not stop the test, so both sides are checked again before they are dereferenced.
    if (m.code && c.code) {
      EXPECT_EQ(m.code->toStdString(), *c.code);
    }
    EXPECT_EQ(m.clientRequestID, c.clientRequestID);
    EXPECT_EQ(m.success, c.success);
    EXPECT_EQ(json::serialize(m.body), c.body);
  }
}

// Nothing is converted silently. 7.0 is refused although it is whole, because it parses as a
// double, and 18446744073709551615 is 2^64 - 1, which does not fit in a qint64.
TEST(NetSocketMessageRead, RejectsKeysOfTheWrongType) {
  const char *cases[] = {
      R"({"DoAction":"A","ClientRequestID":"7"})",
      R"({"DoAction":"A","ClientRequestID":7.5})",
      R"({"DoAction":"A","ClientRequestID":7.0})",
      R"({"DoAction":"A","ClientRequestID":18446744073709551615})",
      R"({"DoAction":5})",
      R"({"DoAction":"A","Code":600000})",
      R"({"DoAction":"A","Success":"false"})",
      R"({"DoAction":["A"]})",
  };
  for (const char *c : cases) {
    SCOPED_TRACE(c);
    EXPECT_THROW(readMessage(c), pq::JsonTypeError);
  }
}

TEST(NetSocketMessageRead, MovingReaderKeepsBodyInParsedMemory) {
  auto arena = json::make_shared_resource<json::monotonic_resource>();
  json::value v = json::parse(R"({"DoAction":"AllChanBars-3","Body":[{"I":1},{"I":2}]})", arena);
  const NetSocketMessage m = NetSocketMessage::fromJson(std::move(v.as_object()));
  EXPECT_EQ(m.doAction, QStringLiteral("AllChanBars-3"));
  ASSERT_TRUE(m.body.is_array());
  EXPECT_EQ(m.body.as_array().size(), 2u);
  // This compares the memory resources, not the contents: equality means the body still lives in
  // the arena it was parsed into and was not copied to another one.
  EXPECT_TRUE(*m.body.storage() == *arena);
}

struct WriteCase {
  const char *name;
  NetSocketMessage message;
  const char *expected;
};

// Presence decides whether a key is written, not its value: an empty code and a request ID of 0
// both appear, while unset ones are left out. "Body" is written even when null.
TEST(NetSocketMessageWrite, WritesKeysInOrderCompactAndUnescaped) {
  const WriteCase cases[] = {
      {"action only", message("Heart"), R"({"DoAction":"Heart","Body":null})"},
      {"all fields, success never written", message("FocusCode", "{\"a\":1}", QString(), 3, true),
       R"({"DoAction":"FocusCode","Code":"","Body":"{\"a\":1}","ClientRequestID":3})"},
      {"non-ASCII written as itself", message("Send", "升级会员", QStringLiteral("sh600000")),
       "{\"DoAction\":\"Send\",\"Code\":\"sh600000\",\"Body\":\"升级会员\"}"},
      {"object body keeps key order",
       message("Login", json::parse(R"({"Phone":"1","Code":"2","A":[1,2]})"), std::nullopt, 0),
       R"({"DoAction":"Login","Body":{"Phone":"1","Code":"2","A":[1,2]},"ClientRequestID":0})"},
  };
  for (const WriteCase &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.message.toJsonUtf8().toStdString(), c.expected);
    EXPECT_EQ(json::serialize(c.message.toJson()), c.expected);
    // The server's form differs only by "Success" when it is set.
    QByteArray serverForm = c.expected;
    if (c.message.success) {
      // Dropping the closing brace lets "Success" be appended as the last key, and the added text
      // brings its own brace.
      serverForm.chop(1);
      serverForm += *c.message.success ? ",\"Success\":true}" : ",\"Success\":false}";
    }
    EXPECT_EQ(c.message.toServerJsonUtf8(), serverForm);
    EXPECT_EQ(c.message.toJsonString(), QString::fromUtf8(c.expected));
    const NetSocketMessage back = readMessage(c.expected);
    // The comparison uses the written form because the expected text carries no "Success", so that
    // flag cannot survive this round trip.
    EXPECT_EQ(back.toJsonUtf8(), c.message.toJsonUtf8());
  }
}

// Strings lose their quotes at each depth. Null is an empty text only as the whole body; inside a
// list or object it prints as "null". A real keeps its fraction, so 2.0 does not become "2".
TEST(NetSocketMessageViews, BodyStringRendersPlainText) {
  const struct {
    const char *body;  // JSON of the body
    const char *expected;
  } cases[] = {
      {"null", ""},
      {R"("登录失败")", "登录失败"},
      {R"("{\"a\":1}")", R"({"a":1})"},
      {"3", "3"},
      {"2.0", "2.0"},
      {"-0.5", "-0.5"},
      {"true", "true"},
      {R"([1,"a",null,[]])", "[1, a, null, []]"},
      {R"({"msg":"验证码错误","n":1,"x":null,"l":[1,2.5,true],"o":{"k":"v"},"e":{}})",
       "{msg: 验证码错误, n: 1, x: null, l: [1, 2.5, true], o: {k: v}, e: {}}"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.body);
    const NetSocketMessage m = message("A", json::parse(c.body));
    EXPECT_EQ(m.bodyString().toStdString(), c.expected);
  }
}

// Only a body that is itself a string gets parsed, and only once: the "[1]" inside an object stays
// text. A string that is not valid JSON comes back unchanged.
TEST(NetSocketMessageViews, ParsedBodyParsesTextAndNeverFails) {
  const struct {
    json::value body;
    const char *expected;  // serialised result
  } cases[] = {
      {json::value("[1,2]"), "[1,2]"},
      {json::value("abc"), R"("abc")"},
      {json::value(R"({"Nums":[1.5]})"), R"({"Nums":[1.5E0]})"},
      {json::value("[1,"), R"("[1,")"},
      {json::value(""), R"("")"},
      {json::parse(R"({"a":"[1]"})"), R"({"a":"[1]"})"},
      {json::value(nullptr), "null"},
      {json::value(42), "42"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(json::serialize(c.body));
    const NetSocketMessage m = message("A", c.body);
    EXPECT_EQ(json::serialize(m.parsedBody()), c.expected);
  }
}

TEST(NetSocketMessageViews, ToStringIsTheLogForm) {
  const NetSocketMessage bare = message("Heart");
  EXPECT_EQ(bare.toString(),
            QStringLiteral("NetSocketMessage(DoAction=Heart, Code=null, Success=null, "
                           "ClientRequestID=null)"));
  // The body is given here but must not show up in the log form below.
  const NetSocketMessage full = message("Login", "secret", QStringLiteral("sz000001"), 12, false);
  EXPECT_EQ(full.toString(),
            QStringLiteral("NetSocketMessage(DoAction=Login, Code=sz000001, Success=false, "
                           "ClientRequestID=12)"));
  EXPECT_TRUE(full.isFailure());
  // An unset success flag does not count as a failure; only an explicit false does.
  EXPECT_FALSE(bare.isFailure());
}

// Plain decimals run up to 1e20 and down to 0.000001; 1e21 and 1e-7 switch to an exponent. Whole
// values keep ".0", negative zero keeps its sign, and 0.1 + 0.2 shows all 17 digits needed to read
// back the same double.
TEST(JsonText, FormatsRealsLikeTheServersClients) {
  const struct {
    double value;
    const char *expected;
  } cases[] = {
      {1.0, "1.0"},
      {-0.0, "-0.0"},
      {0.1, "0.1"},
      {12.34, "12.34"},
      {1e20, "100000000000000000000.0"},
      {1e21, "1e+21"},
      {1.5e22, "1.5e+22"},
      {0.000001, "0.000001"},
      {1e-7, "1e-7"},
      {-2.5e-9, "-2.5e-9"},
      {0.1 + 0.2, "0.30000000000000004"},
  };
  for (const auto &c : cases) EXPECT_EQ(pq::formatJsonReal(c.value).toStdString(), c.expected);
}

// Bad bytes become U+FFFD in keys as well as values, but repair does not excuse broken structure:
// a stray byte after the closing brace still fails. The first literal is split because "\xffb"
// would be read as one longer hex escape.
TEST(JsonText, LenientParseRepairsInvalidUtf8) {
  const struct {
    QByteArray bytes;
    bool ok;
    const char *text;  // the "t" member when ok
  } cases[] = {
      {QByteArray("{\"t\":\"a\xff"
                  "b\"}"),
       true, "a\uFFFDb"},
      {QByteArray("{\"t\":\"\xff\",\"k\xfe\":1}"), true, "\uFFFD"},
      {QByteArray("{\"t\":\"中\"}"), true, "中"},
      {QByteArray("{\"t\":\"x\"} \xff"), false, nullptr},
      {QByteArray("{\"t\":"), false, nullptr},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.bytes.toStdString());
    json::error_code ec;
    const json::value v = pq::parseJsonLenient(c.bytes, ec);
    EXPECT_EQ(!ec, c.ok);
    if (c.ok && !ec) {
      EXPECT_EQ(pq::jsonToQString(v.at("t").as_string()), QString::fromUtf8(c.text));
    }
  }
}

TEST(JsonText, NestingIsBounded) {
  const std::string deep =
      std::string(pq::kMaxJsonDepth + 1, '[') + std::string(pq::kMaxJsonDepth + 1, ']');
  const std::string fits =
      std::string(pq::kMaxJsonDepth, '[') + std::string(pq::kMaxJsonDepth, ']');
  json::error_code ec;
  pq::parseJsonLenient(QByteArrayView(deep.data(), qsizetype(deep.size())), ec);
  EXPECT_TRUE(ec);
  // ec still holds the error from the call above, so this also checks that a successful parse
  // clears it.
  pq::parseJsonLenient(QByteArrayView(fits.data(), qsizetype(fits.size())), ec);
  EXPECT_FALSE(ec);
}

// The result is the app's version relative to the argument, so a newer argument gives -1. Parts
// compare as numbers, which puts 2.10 after 2.5.1, and missing or non-numeric parts count as zero:
// "2.5.x" acts like 2.5.0.
TEST(Version, CompareVersionAgainstTheApp) {
  EXPECT_EQ(pq::kAppVersion, QLatin1String("2.5.1"));
  EXPECT_EQ(pq::kProtocolVersion, QLatin1String("25.6.23"));
  const struct {
    const char *version;
    int expected;
  } cases[] = {
      {"2.5.1", 0},  {"2.5.1.0", 0}, {"2.6", -1},     {"2.4.9", 1}, {"2.10", -1},
      {"2.5", 1},    {"abc", 1},     {"", 1},         {"3", -1},    {"2.5.x", 1},
      {"2.5.2", -1}, {" 2.5.1", 0},  {"2.5.1.1", -1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.version);
    EXPECT_EQ(pq::compareVersion(QString::fromUtf8(c.version)), c.expected);
  }
  // Compared as text, "23" would sort before "3" and give -1.
  EXPECT_EQ(pq::compareVersions(QStringLiteral("25.6.23"), QStringLiteral("25.6.3")), 1);
}

// An escape needs four hex digits in either case, and other escapes such as \n stay as they are.
// Of two backslashes the first is kept and the second starts the escape. A surrogate pair decodes
// as two halves that together form one character.
TEST(Version, DecodeUnicodeReplacesOnlyCompleteEscapes) {
  const struct {
    const char *in;
    const char *expected;
  } cases[] = {
      {R"(\u4e2d)", "中"},      {R"(\u4E2D\u6587abc)", "中文abc"}, {R"(a\nb)", R"(a\nb)"},
      {R"(\u4e2)", R"(\u4e2)"}, {R"(\u4e2g)", R"(\u4e2g)"},        {R"(\\u4e2d)", "\\中"},
      {R"(\ud83d\ude00)", "😀"}, {R"(end\u)", R"(end\u)"},          {"plain 文本", "plain 文本"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(pq::decodeUnicode(QString::fromUtf8(c.in)), QString::fromUtf8(c.expected));
  }
}

}  // namespace
