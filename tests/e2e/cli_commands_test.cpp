// pelloq-cli against a freshly started stand-in: sign in, one call per
// request family, and a focus summarised per level.
#include "core/storage/storage_service.h"
#include "data/session/user_notifier.h"
#include "data/socket/socket_client.h"
#include "support/stand_in_harness.h"
#include "support/test_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>
#include <boost/json.hpp>

#ifdef PELLOQ_CLI_BINARY

namespace {

namespace bj = boost::json;
using pqtest::spinUntil;

using CliRun = pqtest::ProgramRun;

class CliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.start()) << qPrintable(server.stderrText());
    ASSERT_TRUE(clientDir.isValid());
  }

  QStringList settingsArgs() const {
    return {QStringLiteral("--server"),   server.url().toString(),
            QStringLiteral("--ca-file"),  server.caPath(),
            QStringLiteral("--data-dir"), clientDir.path()};
  }

  CliRun run(const QStringList &command, int timeoutMs = 60000) {
    QProcess p;
    p.start(QStringLiteral(PELLOQ_CLI_BINARY), settingsArgs() + command);
    p.closeWriteChannel();
    return finish(p, timeoutMs);
  }

  static CliRun finish(QProcess &p, int timeoutMs) { return pqtest::finishProgram(p, timeoutMs); }

  // A command refused with exit code 1 and a message that says why.
  struct Refusal {
    QStringList args;
    const char *message;
  };
  void expectRefused(const Refusal &refusal) {
    const CliRun failed = run(refusal.args);
    EXPECT_EQ(failed.exitCode, 1) << qPrintable(refusal.args.join(' '));
    EXPECT_TRUE(failed.err.contains(QString::fromUtf8(refusal.message))) << qPrintable(failed.err);
  }

  // Signs in with the printed image code; the password comes from the environment.
  CliRun login(const QString &password) {
    QProcess p;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PELLOQ_PASSWORD"), password);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(PELLOQ_CLI_BINARY),
            settingsArgs() + QStringList{QStringLiteral("login"), QStringLiteral("13800000000")});
    QString printed;
    spinUntil(
        [&] {
          p.waitForReadyRead(50);
          printed += QString::fromUtf8(p.readAllStandardOutput());
          return printed.contains(QLatin1Char('\n')) || p.state() == QProcess::NotRunning;
        },
        20000);
    // The picture is there while the code is being read.
    const auto shown =
        QRegularExpression(QStringLiteral("^image code picture: (.+)\n")).match(printed);
    if (shown.hasMatch()) {
      QFile picture(shown.captured(1));
      pictureBytes = picture.open(QIODevice::ReadOnly) ? picture.read(8) : QByteArray();
    }
    const QString code = server.waitForCode(QStringLiteral("image"));
    p.write((code + QLatin1Char('\n')).toUtf8());
    p.closeWriteChannel();
    CliRun r = finish(p, 30000);
    r.out.prepend(printed);
    return r;
  }

  pqtest::StandInProcess server;
  QTemporaryDir clientDir;
  QByteArray pictureBytes;  // the start of the last image code picture shown
};

TEST_F(CliTest, RefusedSignInPrintsTheServerTextAndKeepsNoSession) {
  const CliRun r = login(QStringLiteral("wrong-password"));
  EXPECT_EQ(r.exitCode, 1) << qPrintable(r.err);
  EXPECT_TRUE(r.out.startsWith(QStringLiteral("image code picture: ") + clientDir.path()))
      << qPrintable(r.out);
  EXPECT_FALSE(r.err.trimmed().isEmpty());
  EXPECT_FALSE(r.err.contains(QStringLiteral("wrong-password")));

  const CliRun api = run({QStringLiteral("api"), QStringLiteral("getRanking")});
  EXPECT_EQ(api.exitCode, 1);
  EXPECT_TRUE(api.err.contains(QStringLiteral("no session")));
  EXPECT_FALSE(QDir(clientDir.path()).exists(QStringLiteral("image-code.png")))
      << "the picture goes once its code is read";
}

TEST_F(CliTest, AFailedSignInKeepsTheStoredSession) {
  ASSERT_EQ(login(server.demoPassword()).exitCode, 0);
  // A wrong password while signed in: the session the window uses survives.
  ASSERT_EQ(login(QStringLiteral("wrong-password")).exitCode, 1);
  const CliRun still = run({QStringLiteral("api"), QStringLiteral("getRanking")});
  EXPECT_EQ(still.exitCode, 0) << qPrintable(still.err);

  // The server down: sign-in and requests fail and say why; nothing is lost.
  server.stop();
  const CliRun down = run({QStringLiteral("login"), QStringLiteral("13800000000")});
  EXPECT_EQ(down.exitCode, 1);
  for (const QString &command : {QStringLiteral("api"), QStringLiteral("focus")}) {
    const CliRun r = run({command, command == QLatin1String("api") ? QStringLiteral("getRanking")
                                                                   : QStringLiteral("sh600519")});
    EXPECT_EQ(r.exitCode, 1) << qPrintable(command);
    EXPECT_TRUE(r.err.contains(QStringLiteral("cannot reach the server"))) << qPrintable(r.err);
  }
  pqtest::StandInProcess again({QStringLiteral("--port"), QString::number(server.url().port())},
                               server.dataDir());
  ASSERT_TRUE(again.start()) << qPrintable(again.stderrText());
  const CliRun back = run({QStringLiteral("api"), QStringLiteral("getRanking")});
  EXPECT_EQ(back.exitCode, 0) << qPrintable(back.err);
}

// Each call: its arguments and a check of the printed JSON.
struct ApiCase {
  QStringList args;
  std::function<bool(const bj::value &)> check;
};

TEST_F(CliTest, SignInThenEveryRequestFamilyThenFocus) {
  const CliRun signIn = login(server.demoPassword());
  ASSERT_EQ(signIn.exitCode, 0) << qPrintable(signIn.err + signIn.out);
  const QRegularExpression picture(QStringLiteral("^image code picture: (.+\\.png)\n"));
  const auto match = picture.match(signIn.out);
  ASSERT_TRUE(match.hasMatch()) << qPrintable(signIn.out);
  EXPECT_TRUE(pictureBytes.startsWith("\x89PNG"));
  EXPECT_FALSE(QFile::exists(match.captured(1))) << "removed once its code was read";
  EXPECT_TRUE(signIn.out.contains(QStringLiteral("signed in: 13800000000")));

  const auto isList = [](const bj::value &v) { return v.is_array(); };
  const auto nonEmptyList = [](const bj::value &v) {
    return v.is_array() && !v.get_array().empty();
  };
  const auto allCodes = [](const char *prefix, bool with) {
    return [prefix, with](const bj::value &v) {
      if (!v.is_array() || v.get_array().empty()) return false;
      for (const auto &item : v.get_array()) {
        const std::string code(item.at("code").as_string());
        if ((code.rfind(prefix, 0) == 0) != with) return false;
      }
      return true;
    };
  };
  const std::vector<ApiCase> cases = {
      {{"getHotStocks", "qh"}, allCodes("qh:", true)},
      {{"getHotStocks", "gp"}, allCodes("qh:", false)},
      {{"searchStocks", "茅台"},
       [](const bj::value &v) {
         return v.is_array() && !v.get_array().empty() &&
                v.get_array()[0].at("code").as_string() == "600519";
       }},
      {{"searchFutures", "rb"}, nonEmptyList},
      {{"getStockProfile", "sh600519"},
       [](const bj::value &v) { return v.is_object() && v.at("name").as_string() == "贵州茅台"; }},
      {{"getRanking"}, [](const bj::value &v) { return v.at("ranking").is_array(); }},
      {{"getFavorites"}, isList},
      {{"getMarketBroadcast"}, nonEmptyList},
      {{"getMyMessages"}, isList},
      {{"getVideos", "1"}, nonEmptyList},
      {{"getOssUploadPolicy"},
       [](const bj::value &v) { return v.is_object() && v.at("host").is_string(); }},
      {{"requestAIAnalysis", "600519"},
       [](const bj::value &v) {
         return v.at("code").as_string() == "sh600519" && v.at("priceLevels").is_array();
       }},
      {{"fetchTodayAICache", "600519"}, [](const bj::value &v) { return v.is_object(); }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(qPrintable(c.args.join(QLatin1Char(' '))));
    const CliRun r = run(QStringList{QStringLiteral("api")} + c.args);
    ASSERT_EQ(r.exitCode, 0) << qPrintable(r.err);
    boost::system::error_code ec;
    const bj::value printed = bj::parse(r.out.toStdString(), ec);
    ASSERT_FALSE(ec) << qPrintable(r.out);
    EXPECT_TRUE(c.check(printed)) << qPrintable(r.out);
  }
  const CliRun unknown = run({QStringLiteral("api"), QStringLiteral("noSuchOperation")});
  EXPECT_EQ(unknown.exitCode, 2);

  const CliRun focus = run({QStringLiteral("focus"), QStringLiteral("sh600519")});
  ASSERT_EQ(focus.exitCode, 0) << qPrintable(focus.err);
  const QStringList lines = focus.out.trimmed().split(QLatin1Char('\n'));
  ASSERT_EQ(lines.size(), 5) << qPrintable(focus.out);
  EXPECT_EQ(lines.at(0), QStringLiteral("focus sh600519 checkpoint levels 0"));
  const char *periods[] = {"1m", "5m", "30m", "1d"};
  const QRegularExpression line(
      QStringLiteral("^level (\\d) period (\\S+) bars (\\d+) last (\\S+(?: \\S+)?) close (\\S+) "
                     "fractals (\\d+) pivots "
                     "(\\d+) opportunities (\\d+)$"));
  for (int i = 0; i < 4; ++i) {
    const auto m = line.match(lines.at(i + 1));
    ASSERT_TRUE(m.hasMatch()) << qPrintable(lines.at(i));
    EXPECT_EQ(m.captured(1).toInt(), i);
    EXPECT_EQ(m.captured(2), QLatin1String(periods[i]));
    EXPECT_GT(m.captured(3).toInt(), 0);
    EXPECT_GT(m.captured(5).toDouble(), 0);
  }
}

// Codes focused in turn as the chart screen switches them: a block each, and
// a code held from before is focused with its checkpoint.
// What a script puts on the watchlist, as the home screen's add button does:
// a stock and a futures contract, each once however often it is added.
TEST_F(CliTest, SubscribePutsCodesOnTheWatchlistAndUnsubscribeTakesThemOff) {
  ASSERT_EQ(login(server.demoPassword()).exitCode, 0);
  const auto favourites = [this] {
    const CliRun r = run({QStringLiteral("api"), QStringLiteral("getFavorites")});
    EXPECT_EQ(r.exitCode, 0) << qPrintable(r.err);
    QStringList codes;
    boost::system::error_code ec;
    const bj::value printed = bj::parse(r.out.toStdString(), ec);
    if (!ec && printed.is_array())
      for (const auto &item : printed.get_array())
        codes << QString::fromStdString(std::string(item.at("code").as_string())).toLower();
    codes.sort();
    return codes;
  };
  ASSERT_TRUE(favourites().isEmpty());
  for (const char *code : {"sz000001", "qh:SHFE:rb2705", "sz000001"}) {
    const CliRun r = run({QStringLiteral("api"), QStringLiteral("subscribe"), code});
    EXPECT_EQ(r.exitCode, 0) << code << ": " << qPrintable(r.err);
  }
  EXPECT_EQ(favourites(), (QStringList{"qh:shfe:rb2705", "sz000001"}));
  EXPECT_EQ(run({QStringLiteral("api"), QStringLiteral("unsubscribe"), "sz000001"}).exitCode, 0);
  EXPECT_EQ(favourites(), QStringList{"qh:shfe:rb2705"});
}

TEST_F(CliTest, FocusOfSeveralCodesRefocusesAHeldCodeWithItsCheckpoint) {
  ASSERT_EQ(login(server.demoPassword()).exitCode, 0);
  QElapsedTimer clock;
  clock.start();
  const CliRun r =
      run({QStringLiteral("focus"), QStringLiteral("sh600519"), QStringLiteral("sz000001"),
           QStringLiteral("sh600519"), QStringLiteral("--watch"), QStringLiteral("2")});
  ASSERT_EQ(r.exitCode, 0) << qPrintable(r.err);
  EXPECT_GE(clock.elapsed(), 2000) << "the watch lasts its time";
  const QStringList headers = r.out.split(QLatin1Char('\n')).filter(QStringLiteral("focus "));
  ASSERT_EQ(headers.size(), 3) << qPrintable(r.out);
  EXPECT_EQ(headers.at(0), QStringLiteral("focus sh600519 checkpoint levels 0"));
  EXPECT_EQ(headers.at(1), QStringLiteral("focus sz000001 checkpoint levels 0"));
  EXPECT_EQ(headers.at(2), QStringLiteral("focus sh600519 checkpoint levels 4"));
  EXPECT_EQ(r.out.split(QLatin1Char('\n'))
                .filter(QRegularExpression(QStringLiteral("^level 3 period 1d bars [1-9]")))
                .size(),
            3);

  for (const QStringList &bad : {QStringList{QStringLiteral("focus"), QStringLiteral("--watch")},
                                 QStringList{QStringLiteral("focus"), QStringLiteral("sh600519"),
                                             QStringLiteral("--watch"), QStringLiteral("0")}})
    EXPECT_EQ(run(bad).exitCode, 2) << qPrintable(bad.join(QLatin1Char(' ')));
}

// The chart of a level written as a picture: the size and theme asked for,
// candles in exactly the rise and fall colours; refusals leave no file.
TEST_F(CliTest, RenderWritesTheChartOrNothing) {
  ASSERT_EQ(login(server.demoPassword()).exitCode, 0);
  QTemporaryDir out;
  ASSERT_TRUE(out.isValid());
  const QString path = out.filePath(QStringLiteral("c.png"));
  const CliRun r =
      run({QStringLiteral("render"), QStringLiteral("sh600519"), QStringLiteral("--level"),
           QStringLiteral("0"), QStringLiteral("--layers"),
           QStringLiteral("bi,zs,gap,grid,higher,lower"), QStringLiteral("--ma"),
           QStringLiteral("5,10,20"), QStringLiteral("--size"), QStringLiteral("960x640"),
           QStringLiteral("--theme"), QStringLiteral("light"), QStringLiteral("--visible"),
           QStringLiteral("60"), QStringLiteral("--out"), path});
  ASSERT_EQ(r.exitCode, 0) << qPrintable(r.err);
  const QImage image(path);
  ASSERT_EQ(image.size(), QSize(960, 640));
  EXPECT_EQ(image.pixel(300, 620), 0xFFFFFFFFu);  // the light theme's background
  int rise = 0, fall = 0;
  for (int y = 0; y < 640; ++y)
    for (int x = 0; x < 904; ++x) {
      rise += image.pixel(x, y) == 0xFFE74C3Cu;
      fall += image.pixel(x, y) == 0xFF00C853u;
    }
  EXPECT_GT(rise, 200);
  EXPECT_GT(fall, 200);

  const QString never = out.filePath(QStringLiteral("never.png"));
  const Refusal refusals[] = {
      {{"render", "sh999999", "--level", "0", "--out", never}, "未知代码"},
      {{"render", "sh600519", "--level", "4", "--out", never}, "level must be 0 to 3"},
      {{"render", "sh600519", "--level", "0", "--out", out.filePath("no/such/dir/x.png")},
       "cannot write"},
      {{"render", "sh600519", "--level", "0", "--layers", "bi,pivots", "--out", never},
       "unknown layer"},
  };
  for (const Refusal &refusal : refusals) expectRefused(refusal);
  EXPECT_EQ(QDir(out.path()).entryList(QDir::Files), QStringList{QStringLiteral("c.png")});
}

// The whole K-line screen as the client lays it out, at the size, theme and
// dual layout asked for; page options that cannot apply are refused first.
TEST_F(CliTest, RenderPageDrawsTheWholeScreenOrNothing) {
  ASSERT_EQ(login(server.demoPassword()).exitCode, 0);
  QTemporaryDir out;
  ASSERT_TRUE(out.isValid());
  const QString path = out.filePath(QStringLiteral("page.png"));
  const QStringList quotes{QStringLiteral("--quote-url"), server.quoteUrl()};
  const CliRun r =
      run(quotes + QStringList{"render", "sh600519", "--page", "--size", "960x640", "--theme",
                               "light", "--dual", "horizontal", "--out", path});
  ASSERT_EQ(r.exitCode, 0) << qPrintable(r.err);
  EXPECT_TRUE(r.out.contains(QStringLiteral("sh600519 · 日K"))) << qPrintable(r.out);
  const QImage image(path);
  ASSERT_EQ(image.size(), QSize(960, 640));
  // Two charts side by side: candles in the rise colour on both halves.
  int left = 0, right = 0;
  for (int y = 0; y < 640; ++y)
    for (int x = 0; x < 960; ++x)
      if (image.pixel(x, y) == 0xFFE74C3Cu) ++(x < 480 ? left : right);
  EXPECT_GT(left, 100);
  EXPECT_GT(right, 100);

  const QString never = out.filePath(QStringLiteral("never.png"));
  const Refusal refusals[] = {
      {{"render", "sh600519", "--page", "--level", "0", "--out", never}, "--page draws"},
      {{"render", "sh600519", "--page", "--dual", "diagonal", "--out", never}, "dual must be"},
      {{"render", "sh600519", "--page", "--period", "15s", "--out", never}, "no period"},
      {{"render", "sh600519", "--level", "0", "--period", "1d", "--out", never}, "need --page"},
  };
  for (const Refusal &refusal : refusals) expectRefused(refusal);
  EXPECT_EQ(QDir(out.path()).entryList(QDir::Files), QStringList{QStringLiteral("page.png")});
}

TEST_F(CliTest, EachCommandExplainsItselfWithHelp) {
  for (const char *command : {"login", "focus", "render", "api", "quote"}) {
    SCOPED_TRACE(command);
    const CliRun r = run({QString::fromLatin1(command), QStringLiteral("--help")}, 20000);
    EXPECT_EQ(r.exitCode, 0) << qPrintable(r.err);
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("Usage: pelloq-cli [options] ") + command))
        << qPrintable(r.out);
    EXPECT_TRUE(r.err.isEmpty()) << qPrintable(r.err);
  }
  EXPECT_TRUE(run({"api", "-h"}).out.contains(QStringLiteral("Operations:")));
}

TEST_F(CliTest, RenderPageWithoutAQuoteServiceDrawsThePageAndSaysSo) {
  ASSERT_EQ(login(server.demoPassword()).exitCode, 0);
  QTemporaryDir out;
  ASSERT_TRUE(out.isValid());
  const QString path = out.filePath(QStringLiteral("page.png"));
  QElapsedTimer took;
  took.start();
  const CliRun r = run({"--quote-url", "http://127.0.0.1:9/", "render", "sh600519", "--page",
                        "--size", "960x640", "--out", path});
  EXPECT_EQ(r.exitCode, 0) << qPrintable(r.err);
  EXPECT_TRUE(
      r.err.contains(QStringLiteral("cannot reach the quote service at http://127.0.0.1:9/")))
      << qPrintable(r.err);
  EXPECT_EQ(QImage(path).size(), QSize(960, 640));
  EXPECT_LT(took.elapsed(), 30000) << "no wait for a quote that cannot come";
}

TEST_F(CliTest, TheClientRestoresTheSessionTheCommandStored) {
  ASSERT_EQ(login(server.demoPassword()).exitCode, 0);
  pq::StorageService::close();
  QCoro::waitFor(pq::StorageService::init(clientDir.path()));
  {
    pq::SocketClient client(
        pq::SocketClientOptions{server.url().resolved(QUrl("/ws")), server.caPath(), {}});
    pq::UserNotifier session(client);
    ASSERT_TRUE(spinUntil(
        [&] { return session.state().sessionStatus() != pq::UserSessionStatus::restoring; },
        20000));
    EXPECT_EQ(session.state().sessionStatus(), pq::UserSessionStatus::authenticated);
    ASSERT_TRUE(session.state().userInfo());
    EXPECT_EQ(session.state().userInfo()->phone, "13800000000");
    session.dispose();
  }
  pq::StorageService::close();
}

// A watch ends with 1 once the server is gone past the reconnect grace, not
// at the end of its time and not at once.
TEST_F(CliTest, FocusWatchExitsOneWhenTheConnectionIsLostForGood) {
  ASSERT_EQ(login(server.demoPassword()).exitCode, 0);
  QProcess p;
  p.start(QStringLiteral(PELLOQ_CLI_BINARY),
          settingsArgs() + QStringList{QStringLiteral("focus"), QStringLiteral("sh600519"),
                                       QStringLiteral("--watch"), QStringLiteral("240")});
  p.closeWriteChannel();
  QString printed;
  ASSERT_TRUE(spinUntil(
      [&] {
        printed += QString::fromUtf8(p.readAllStandardOutput());
        return printed.contains(QStringLiteral("level 3 period 1d")) ||
               p.state() == QProcess::NotRunning;
      },
      30000))
      << qPrintable(printed);
  ASSERT_EQ(p.state(), QProcess::Running) << qPrintable(p.readAllStandardError());

  server.stop();
  QElapsedTimer down;
  down.start();
  // The channel may come back within the grace: still watching a while later.
  EXPECT_FALSE(p.waitForFinished(3000));
  const CliRun r = finish(p, 120000);
  EXPECT_EQ(r.exitCode, 1) << qPrintable(r.err);
  EXPECT_TRUE(r.err.contains(QStringLiteral("connection lost"))) << qPrintable(r.err);
  EXPECT_LT(down.elapsed(), 120000) << "ended by the loss, not by the watch's time";
}

}  // namespace

#endif
