/*
 * Checks how StorageService turns typed values into entries of the preference file and back, and
 * what it does when that goes wrong. Writes go through set() to memory first and reach the disk
 * later from the event loop or by flush(), so tests await the task or flush before they expect a
 * value in the file. Reads come from memory, and a value that cannot be given as the asked type
 * turns into the caller's default or none. Other tests cover use before init, damaged or oversized
 * files, failed writes and overlapping inits.
 */
#include "core/storage/storage_service.h"
#include "core/storage/preferences_file.h"
#include "storage_fixture.h"
#include "support/test_support.h"

#include <QDir>
#include <QFileInfo>

#include <qcoro/qcorotimer.h>

#include <functional>

using pq::StorageService;
namespace json = boost::json;

namespace {

class StorageServiceTest : public pqtest::StorageFixture {};

// Compared in full with the logged lines, so it has to match the service's text character by
// character.
const QString kNotInit = QStringLiteral("StorageService 未初始化, 请先调用 StorageService.init()");

TEST_F(StorageServiceTest, ValuesReachTheFileUnderThePrefixInTheirStoredForm) {
  open();
  // Strings, integers and text lists are stored as native JSON. The other kinds here are stored as
  // a string holding their JSON text, so 0.25 becomes "2.5E-1" and true becomes "true".
  const struct {
    const char *key;
    std::function<QCoro::Task<void>()> write;
    json::value onDisk;
  } cases[] = {
      {"text", [] { return StorageService::set("text", QStringLiteral("中文 abc")); }, "中文 abc"},
      {"count", [] { return StorageService::set("count", 12); }, 12},
      {"big", [] { return StorageService::set("big", qint64(1) << 40); }, qint64(1) << 40},
      {"codes",
       [] {
         return StorageService::set("codes", QStringList{"sh600519", "sz000001"});
       },
       json::array{"sh600519", "sz000001"}},
      {"flag", [] { return StorageService::set("flag", true); }, "true"},
      {"ratio", [] { return StorageService::set("ratio", 0.25); }, "2.5E-1"},
      {"map",
       [] {
         return StorageService::set("map", json::object{{"b", 1}, {"a", "x"}});
       },
       R"({"b":1,"a":"x"})"},
      {"rows",
       [] {
         return StorageService::set("rows", json::array{json::object{{"code", "sh1"}}});
       },
       R"([{"code":"sh1"}])"},
  };
  for (const auto &c : cases) QCoro::waitFor(c.write());

  // Read once after the last write, so this also shows that later writes keep the earlier keys.
  const auto disk = prefsOnDisk();
  for (const auto &c : cases) {
    const auto *v = disk.if_contains(std::string("skelda_") + c.key);
    ASSERT_NE(v, nullptr) << c.key;
    EXPECT_EQ(*v, c.onDisk) << c.key << " stored as " << json::serialize(*v);
    EXPECT_FALSE(disk.contains(c.key)) << c.key << " stored without its prefix";
  }
}

TEST_F(StorageServiceTest, GetConvertsStoredFormsOrGivesTheDefault) {
  writePrefs(R"({"skelda_num_text":"12","skelda_int":12,"skelda_text":"hello",
                 "skelda_list":["a","b"],"skelda_bad":"{not json","skelda_flag":"true",
                 "skelda_nums":"[1,2]","skelda_obj":"{\"k\":[1]}","skelda_huge":"1e400x"})");
  open();
  pqtest::LogCapture log;
  const auto text = [](const std::optional<QString> &v) { return v.value_or("<none>"); };
  const auto num = [](const auto &v) { return v ? QString::number(*v) : QStringLiteral("<none>"); };
  const struct {
    const char *what;
    std::function<QString()> read;
    QString expected;
    // Falling back is not in itself an error: a missing key or an integer asked for as text gives
    // the default quietly, while text that fails to parse, or parses to the wrong kind, also logs.
    bool logsError;
  } cases[] = {
      {"int from text \"12\"", [&] { return num(StorageService::get<int>("num_text")); }, "12",
       false},
      {"text asked of an integer",
       [&] { return text(StorageService::get<QString>("int", QStringLiteral("dflt"))); }, "dflt",
       false},
      {"integer as integer", [&] { return num(StorageService::get<qint64>("int")); }, "12", false},
      {"text as text", [&] { return text(StorageService::get<QString>("text")); }, "hello", false},
      {"missing with default", [&] { return num(StorageService::get<int>("nothing", 7)); }, "7",
       false},
      {"missing without default", [&] { return num(StorageService::get<int>("nothing")); },
       "<none>", false},
      {"text list", [&] { return StorageService::get<QStringList>("list")->join('|'); }, "a|b",
       false},
      {"bool from JSON text",
       [&] { return StorageService::get<bool>("flag").value() ? QString("T") : QString("F"); }, "T",
       false},
      {"object from JSON text",
       [&] {
         return QString::fromStdString(json::serialize(*StorageService::get<json::object>("obj")));
       },
       R"({"k":[1]})", false},
      {"invalid JSON counts as absent", [&] { return num(StorageService::get<int>("bad", -1)); },
       "-1", true},
      {"numbers are not a text list",
       [&] { return StorageService::get<QStringList>("nums", QStringList{"d"})->join('|'); }, "d",
       true},
      {"plain text is not an integer", [&] { return num(StorageService::get<int>("text", 3)); },
       "3", true},
      {"small integer type", [&] { return num(StorageService::get<qint8>("num_text")); }, "12",
       false},
  };
  for (const auto &c : cases) {
    // Cleared for each case, or an error from an earlier one would satisfy the check.
    log.clear();
    EXPECT_EQ(c.read(), c.expected) << c.what;
    EXPECT_EQ(log.contains("StorageService.get error: "), c.logsError) << c.what;
  }
}

TEST_F(StorageServiceTest, GetRejectsIntegersThatDoNotFitTheAskedType) {
  writePrefs(R"({"skelda_wide":4000000000,"skelda_wide_text":"300"})");
  open();
  // 4000000000 is above the int maximum of 2147483647, so the default comes back instead of a
  // wrapped value; qint64 below can hold it.
  EXPECT_EQ(StorageService::get<int>("wide", -1), -1);
  EXPECT_EQ(StorageService::get<qint64>("wide"), 4000000000LL);
  // The range of the asked type also applies to a number that comes from text: 300 is beyond the
  // qint8 maximum of 127.
  EXPECT_EQ(StorageService::get<qint8>("wide_text", 0), 0);
}

TEST_F(StorageServiceTest, GetJsonGivesAnObjectOrNone) {
  writePrefs(R"({"skelda_obj":"{\"a\":1}","skelda_empty":"","skelda_arr":"[1]",
                 "skelda_bad":"nope","skelda_int":5})");
  open();
  pqtest::LogCapture log;
  // An empty string counts as absent, without a log entry. Valid JSON that is not an object, such
  // as [1], is an error just like text that does not parse.
  const struct {
    const char *key;
    bool present;
    bool logsError;
  } cases[] = {
      {"obj", true, false}, {"missing", false, false}, {"empty", false, false},
      {"arr", false, true}, {"bad", false, true},      {"int", false, true},
  };
  for (const auto &c : cases) {
    log.clear();
    const auto v = StorageService::getJson(c.key);
    EXPECT_EQ(v.has_value(), c.present) << c.key;
    EXPECT_EQ(log.contains("StorageService.getJson error: "), c.logsError) << c.key;
  }
  EXPECT_EQ(StorageService::getJson("obj")->at("a").as_int64(), 1);
}

TEST_F(StorageServiceTest, EveryOperationBeforeInitLogsTheMessageAndGivesItsDefault) {
  pqtest::LogCapture log;
  EXPECT_EQ(StorageService::get<int>("k", 4), 4);
  EXPECT_FALSE(StorageService::getJson("k").has_value());
  QCoro::waitFor(StorageService::set("k", 1));
  QCoro::waitFor(StorageService::remove("k"));
  // The whole log is compared, so each call must log exactly one line, in the order of the calls.
  const QStringList expected = {
      "StorageService.get error: " + kNotInit, "StorageService.getJson error: " + kNotInit,
      "StorageService.set error: " + kNotInit, "StorageService.remove error: " + kNotInit};
  EXPECT_EQ(log.lines(), expected);
  EXPECT_FALSE(QFile::exists(prefsPath()));
}

TEST_F(StorageServiceTest, AReadRightAfterAnUnawaitedWriteSeesIt) {
  open();
  { auto pending = StorageService::set("client_theme_mode", "light"); }
  // The task above was dropped without being awaited, yet memory is already up to date.
  EXPECT_EQ(StorageService::get<QString>("client_theme_mode"), "light");
  EXPECT_FALSE(prefsBytes().contains("light")) << "written before the event loop ran";
  { auto pending = StorageService::remove("client_theme_mode"); }
  EXPECT_FALSE(StorageService::get<QString>("client_theme_mode").has_value());
  { auto pending = StorageService::set("client_theme_mode", "dark"); }
  // Forces the pending write out without a turn of the event loop.
  StorageService::flush();
  EXPECT_EQ(prefsOnDisk().at("skelda_client_theme_mode"), "dark");
}

TEST_F(StorageServiceTest, ValuesSurviveAReloadWithTheirForms) {
  open();
  QCoro::waitFor(StorageService::set("last_phone", QStringLiteral("13800000000")));
  QCoro::waitFor(StorageService::set("last_market_broadcast_42", 17));
  QCoro::waitFor(StorageService::set("kline_view_settings", json::object{{"ma", true}}));
  QCoro::waitFor(StorageService::set("gone", 1));
  QCoro::waitFor(StorageService::remove("gone"));
  reopen();
  EXPECT_EQ(StorageService::get<QString>("last_phone"), "13800000000");
  EXPECT_EQ(StorageService::get<int>("last_market_broadcast_42"), 17);
  // 17 came back from the file as a number, not as text, so asking for text still finds nothing.
  EXPECT_FALSE(StorageService::get<QString>("last_market_broadcast_42").has_value());
  EXPECT_TRUE(StorageService::getJson("kline_view_settings")->at("ma").as_bool());
  EXPECT_FALSE(StorageService::get<int>("gone").has_value());
}

TEST_F(StorageServiceTest, ADamagedFileIsMovedAsideNotOverwritten) {
  writePrefs("{\"skelda_a\":");
  pqtest::LogCapture log;
  open();
  EXPECT_TRUE(log.contains("StorageService.init error: preference file unreadable"));
  QCoro::waitFor(StorageService::set("a", 1));
  const auto aside = QDir(dir.path()).entryList({"preferences.json.broken-*"});
  ASSERT_EQ(aside.size(), 1);
  QFile f(path(aside.first()));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), "{\"skelda_a\":");
  EXPECT_EQ(prefsOnDisk().at("skelda_a"), 1);
}

TEST_F(StorageServiceTest, AFileBeyondTheSizeLimitIsMovedAsideUnread) {
  // Well-formed JSON that is 15 bytes over the limit: 13 before the filler and 2 after it. Only
  // its size can be the reason for rejecting it.
  const QByteArray huge = "{\"skelda_a\":\"" + QByteArray(pq::kMaxPreferencesBytes, 'x') + "\"}";
  writePrefs(huge.constData());
  pqtest::LogCapture log;
  open();
  EXPECT_TRUE(log.contains("StorageService.init error: preference file unreadable"));
  EXPECT_FALSE(StorageService::get<QString>("a").has_value());
  const auto aside = QDir(dir.path()).entryList({"preferences.json.broken-*"});
  ASSERT_EQ(aside.size(), 1);
  EXPECT_EQ(QFileInfo(path(aside.first())).size(), huge.size());
}

TEST_F(StorageServiceTest, AFailedFileWriteIsLoggedKeptInMemoryAndRetried) {
  QDir().mkpath(prefsPath());  // a folder where the file should go
  open();
  pqtest::LogCapture log;
  QCoro::waitFor(StorageService::set("a", 1));
  EXPECT_TRUE(log.contains("StorageService.set error: "));
  EXPECT_EQ(StorageService::get<int>("a"), 1);

  QDir().rmdir(prefsPath());
  QCoro::waitFor(StorageService::set("b", 2));
  // Nothing set this key again: writing the second one saves the state held in memory, including
  // the value that failed before.
  EXPECT_EQ(prefsOnDisk().at("skelda_a"), 1);
  EXPECT_EQ(prefsOnDisk().at("skelda_b"), 2);
}

// Answers like a keyring: later, from the event loop.
class SlowSecretStore : public pq::MemorySecretStore {
 public:
  // The wait suspends init() part way, which leaves a gap for a second call. The key is taken by
  // value, so it lives in the coroutine frame and is still valid after the suspension.
  QCoro::Task<pq::SecretResult> read(QString key) override {
    co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    co_return co_await MemorySecretStore::read(key);
  }
};

TEST_F(StorageServiceTest, ConcurrentInitsOpenOnce) {
  auto mem = std::make_unique<SlowSecretStore>();
  auto *raw = mem.get();
  auto first = StorageService::init(dir.path(), std::move(mem));
  EXPECT_FALSE(StorageService::isInitialized());
  auto second = StorageService::init(dir.path(), std::make_unique<pq::MemorySecretStore>());
  // Awaited before the first, so it has to finish by waiting for the opening already under way.
  QCoro::waitFor(std::move(second));
  QCoro::waitFor(std::move(first));
  EXPECT_TRUE(StorageService::isInitialized());
  // A second opening through this store would raise the count.
  EXPECT_EQ(raw->calls(), 1);
}

}  // namespace
