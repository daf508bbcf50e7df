#include "core/client_settings.h"
#include "wire/version.h"

#include <gtest/gtest.h>

using pq::ClientSettingsResult;

namespace {

QProcessEnvironment envWith(std::initializer_list<std::pair<const char *, const char *>> vars) {
  QProcessEnvironment env;
  for (const auto &[k, v] : vars) env.insert(QString::fromUtf8(k), QString::fromUtf8(v));
  return env;
}

}  // namespace

TEST(ClientSettings, OptionBeatsEnvironmentBeatsBuildDefault) {
  const auto env =
      envWith({{"PELLOQ_SERVER", "wss://env.example:1"}, {"PELLOQ_ROUTE", "/ranking"}});
  const auto r = pq::parseClientSettings(
      {"pelloq", "--server", "wss://127.0.0.1:7000/", "--data-dir=/tmp/pq-x"}, env);
  ASSERT_EQ(r.outcome, ClientSettingsResult::Outcome::Run);
  EXPECT_EQ(r.settings.server, "wss://127.0.0.1:7000/");
  EXPECT_EQ(r.settings.controlUrl(), QUrl("wss://127.0.0.1:7000/ws"));
  EXPECT_EQ(r.settings.dataUrl(), QUrl("wss://127.0.0.1:7000/data"));
  EXPECT_EQ(r.settings.route, "/ranking");
  EXPECT_EQ(r.settings.dataDir, "/tmp/pq-x");
  EXPECT_FALSE(r.settings.quoteUrl.isEmpty());  // build default
}

TEST(ClientSettings, BadCommandLinesExitWithCodeTwo) {
  const struct {
    QStringList args;
    const char *fragment;
  } cases[] = {
      {{"pelloq", "--bogus"}, "Unknown option: --bogus"},
      {{"pelloq", "--server"}, "needs a value"},
      {{"pelloq", "-x"}, "Unknown option: -x"},
      {{"pelloq", "--market-time", "10:30"}, "needs YYYY-MM-DDTHH:MM:SS"},
  };
  for (const auto &c : cases) {
    const auto r = pq::parseClientSettings(c.args, QProcessEnvironment());
    EXPECT_EQ(r.outcome, ClientSettingsResult::Outcome::Error) << c.fragment;
    EXPECT_EQ(r.exitCode(), 2);
    EXPECT_TRUE(r.message.contains(QString::fromUtf8(c.fragment))) << qPrintable(r.message);
  }
}

TEST(ClientSettings, HelpListsEveryOptionWithItsVariable) {
  const auto r = pq::parseClientSettings({"pelloq", "--help"}, QProcessEnvironment());
  EXPECT_EQ(r.outcome, ClientSettingsResult::Outcome::Help);
  EXPECT_EQ(r.exitCode(), 0);
  for (const char *s : {"--server", "PELLOQ_SERVER", "--ca-file", "PELLOQ_CA_FILE", "--quote-url",
                        "PELLOQ_QUOTE_URL", "--data-dir", "PELLOQ_DATA_DIR", "--route",
                        "PELLOQ_ROUTE", "--media-url", "PELLOQ_MEDIA_URL", "--version"})
    EXPECT_TRUE(r.message.contains(QString::fromUtf8(s))) << s;
}

TEST(ClientSettings, VersionNamesTheProgramWithItsVersionAndBuildNumberAndExitsZero) {
  const auto r = pq::parseClientSettings(
      {"/usr/bin/pelloq-cli", "--server", "wss://127.0.0.1:1", "--version", "--bogus"},
      QProcessEnvironment(), {}, pq::ClientSettingsUse::commandLine);
  EXPECT_EQ(r.outcome, ClientSettingsResult::Outcome::Version);
  EXPECT_EQ(r.exitCode(), 0);
  EXPECT_EQ(r.message,
            QStringLiteral("pelloq-cli %1 (build %2)").arg(pq::kAppVersion, pq::kAppBuildNumber));
}

TEST(ClientSettings, WithoutAWindowTheRouteIsNeitherListedNorAccepted) {
  using Use = pq::ClientSettingsUse;
  const auto help = pq::parseClientSettings({"pelloq-cli", "--help"}, QProcessEnvironment(), {},
                                            Use::commandLine);
  EXPECT_EQ(help.outcome, ClientSettingsResult::Outcome::Help);
  EXPECT_TRUE(help.message.contains(QStringLiteral("--server")));
  EXPECT_FALSE(help.message.contains(QStringLiteral("--route")));
  EXPECT_FALSE(help.message.contains(QStringLiteral("PELLOQ_ROUTE")));
  const auto given = pq::parseClientSettings({"pelloq-cli", "--route", "/"}, QProcessEnvironment(),
                                             {}, Use::commandLine);
  EXPECT_EQ(given.exitCode(), 2);
  EXPECT_TRUE(given.message.contains(QStringLiteral("Unknown option: --route")));
}
