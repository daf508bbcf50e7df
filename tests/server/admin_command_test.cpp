// The operator subcommands: exact usage errors, a missing data directory, and
// a membership change that the next sign-in reports.
#include "content_helpers.h"

#include <QTemporaryDir>

using contenttest::runAdmin;

namespace {

// None of the rows names a data directory, so exit code 2 and the usage text have to come from the
// arguments alone. The tests below expect 1 when the arguments are well formed but the work is
// refused.
TEST(AdminCommand, UsageErrorsExitWithTwo) {
  // The empty list stands for a call with no subcommand; its failure label is blank. "--content"
  // as the last word has no value to take.
  const QStringList cases[] = {
      {},
      {"launch"},
      {"broadcast", "--title", "只有标题"},
      {"broadcast", "--content"},
      {"broadcast", "--content", "a", "--colour", "red"},
      {"reply", "--message", "abc", "--content", "x"},
      {"reply", "--message", "3"},
      {"membership", "--phone", "13800000000", "--days", "-1"},
      {"membership", "--phone", "13800000000", "--days", "30", "--vip", "high"},
      {"membership", "--days", "30"},
  };
  for (const QStringList &args : cases) {
    const auto run = runAdmin(args);
    EXPECT_EQ(run.exitCode, 2) << qPrintable(args.join(' '));
    EXPECT_TRUE(run.err.contains("Usage:")) << qPrintable(args.join(' '));
  }
}

TEST(AdminCommand, RefusesADirectoryTheServerNeverUsed) {
  QTemporaryDir empty;
  const auto run = runAdmin({"broadcast", "--data-dir", empty.path(), "--content", "x"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(run.err.contains("no stand-in data")) << qPrintable(run.err);
  // A refusal must leave the directory untouched; a new database file would make the wrong
  // directory look used.
  EXPECT_FALSE(QFile::exists(empty.filePath("pelloq-server.sqlite")));
}

TEST(AdminCommand, MembershipChangeShowsInTheNextSignIn) {
  pqtest::StandInProcess server;
  ASSERT_TRUE(server.start()) << qPrintable(server.stderrText());
  // The server is already running on this directory, so the change has to reach it without a
  // restart.
  const auto run = runAdmin({"membership", "--data-dir", server.dataDir(), "--phone", "13800000000",
                             "--days", "30", "--vip", "3"});
  ASSERT_EQ(run.exitCode, 0) << qPrintable(run.err);
  // Well-formed arguments with an unregistered phone give 1, not 2.
  const auto unknown = runAdmin(
      {"membership", "--data-dir", server.dataDir(), "--phone", "13999999999", "--days", "3"});
  EXPECT_EQ(unknown.exitCode, 1);

  pqtest::SignedInSession s;
  ASSERT_TRUE(s.open(server));
  auto relogin =
      s.control.request(QStringLiteral("ReLogin"),
                        boost::json::object{{"token", contenttest::js(s.reloadToken)}}, QString());
  ASSERT_TRUE(relogin && relogin->success != false);
  const auto body = relogin->parsedBody().as_object();
  EXPECT_EQ(body.at("days").to_number<int>(), 30);
  EXPECT_EQ(body.at("vip").to_number<int>(), 3);
}

}  // namespace
