// The stand-in's command line, where a value is checked before the server
// starts on it.
#include "server/app/server_options.h"

#include <gtest/gtest.h>

namespace {

TEST(ServerOptions, AMarketTimeOutsideTheMarketsYearsIsRefused) {
  const struct {
    const char *value;
    bool ok;
  } cases[] = {
      {"2026-03-13T15:30:00", true},
      {"2015-01-05T09:30:00", true},
      {"2100-12-31T15:00:00", true},
      {"2015-01-04T12:00:00", false},  // before the market's first trading day
      {"1990-12-19T09:30:00", false},
      {"2101-01-01T09:30:00", false},
      {"9999-12-31T09:30:00", false},
      {"yesterday", false},
  };
  for (const auto &c : cases) {
    const pqs::ServerOptionsResult r =
        pqs::parseServerOptions({"pelloq-server", "--market-time", c.value});
    EXPECT_EQ(r.ok, c.ok) << c.value << ": " << qPrintable(r.message);
    if (!c.ok) {
      EXPECT_TRUE(r.message.contains(QStringLiteral("--market-time"))) << c.value;
    }
  }
}

}  // namespace
