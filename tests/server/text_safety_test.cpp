// Log lines of the stand-in stay one line each, whatever a client sends.
#include "server/services/text_safety.h"
#include "support/stand_in_harness.h"

#include <gtest/gtest.h>

namespace {

// Checks the escaping of log text twice: directly, by running a table of inputs through
// escapeForLog, and end to end, by sending a server an action name with a line break in it and
// reading what the server wrote to stderr.
TEST(LogEscape, ControlsSeparatorsAndDirectionMarksAreWrittenOut) {
  // The NUL row passes its length, 7 code units, because fromUtf16 would otherwise stop at the
  // zero.
  const struct {
    const char *name;
    QString in, out;
  } cases[] = {
      {"plain text and CJK", QStringLiteral("FocusCode 贵州茅台"),
       QStringLiteral("FocusCode 贵州茅台")},
      {"a character outside the basic plane", QStringLiteral("a😀b"), QStringLiteral("a😀b")},
      {"newline", QStringLiteral("a\n[server] b"), QStringLiteral("a\\n[server] b")},
      {"carriage return and tab", QStringLiteral("a\r\tb"), QStringLiteral("a\\r\\tb")},
      {"NUL and escape", QString::fromUtf16(u"a\u0000b\u001b[2J", 7),
       QStringLiteral("a\\u{0000}b\\u{001b}[2J")},
      {"DEL and a C1 next line", QString::fromUtf16(u"a\u007fb\u0085c"),
       QStringLiteral("a\\u{007f}b\\u{0085}c")},
      {"line separator", QString::fromUtf16(u"a\u2028b"), QStringLiteral("a\\u{2028}b")},
      {"right-to-left override", QString::fromUtf16(u"a\u202egnp.exe"),
       QStringLiteral("a\\u{202e}gnp.exe")},
      {"a backslash cannot forge an escape", QStringLiteral("a\\nb"), QStringLiteral("a\\\\nb")},
  };
  for (const auto &c : cases) EXPECT_EQ(pqs::escapeForLog(c.in), c.out) << c.name;
}

TEST(LogEscape, AnActionWithANewlineCannotWriteAFakeLine) {
  pqtest::StandInProcess server;
  ASSERT_TRUE(server.start());
  pqtest::WireClient c;
  ASSERT_TRUE(c.open(QUrl(server.url().toString() + QStringLiteral("/ws")), server.caPath()));
  const QString forged = QStringLiteral("[server] Login accepted on #1 for account 1");
  auto reply = c.request(QStringLiteral("Nope\n") + forged, boost::json::string(""));
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->success, false);
  // Stopped before stderr is read, so that the log is complete.
  ASSERT_EQ(server.stop(), 0);
  const QStringList lines = server.stderrText().split(QLatin1Char('\n'));
  EXPECT_FALSE(lines.contains(forged));
  // QStringList::contains compares whole lines, so the escaped break and the forged text must
  // stand together on one line, with nothing after them.
  EXPECT_TRUE(lines.contains(QStringLiteral("[server] no handler for Nope\\n") + forged))
      << qPrintable(server.stderrText());
}

}  // namespace
