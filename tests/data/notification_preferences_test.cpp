// The desktop notification preferences, their stored form, and the summary
// of a broadcast text shown in the pop-up.
#include "data/notifications/desktop_notification_preference_service.h"

#include "preference_store_fixture.h"
#include "support/test_support.h"
#include "wire/json_error.h"

namespace {

using pq::DesktopNotificationPreferences;
using pq::DesktopNotificationPreferenceService;

// Exercises how the notification preferences are stored and read, and how a broadcast is shortened
// for display. Each fixture test begins with an empty store in a temporary folder, puts in raw
// JSON through storeText or a whole object through save, and compares what load gives with a
// default-constructed value. The summary test uses no storage, so it stands outside the fixture.
class NotificationPreferencesTest : public pqtest::PreferenceStoreTest {
 protected:
  // Hides the two-argument version of the base class and fixes the key to the service's own, so
  // the text lands where load looks for it.
  static void storeText(const char *json) {
    PreferenceStoreTest::storeText(DesktopNotificationPreferenceService::storageKey, json);
  }
};

TEST_F(NotificationPreferencesTest, ReadsEachKeyWithItsDefaultWhenMissingOrNull) {
  DesktopNotificationPreferences defaults;
  EXPECT_EQ(DesktopNotificationPreferenceService::load(), defaults);
  // The defaults are spelled out because comparing load with a default object alone would pass
  // whatever the defaults were.
  EXPECT_TRUE(defaults.pricePopupEnabled);
  EXPECT_FALSE(defaults.priceSoundEnabled);
  EXPECT_TRUE(defaults.priceContinuousEnabled);
  EXPECT_TRUE(defaults.marketBroadcastEnabled);
  EXPECT_TRUE(defaults.marketBroadcastPopupEnabled);
  EXPECT_FALSE(defaults.marketBroadcastSoundEnabled);
  EXPECT_TRUE(defaults.marketBroadcastShowContent);

  // A null counts as a missing key: marketBroadcastShowContent stays true while the two keys with
  // real values flip.
  storeText(R"({"pricePopupEnabled":false,"marketBroadcastShowContent":null,
               "marketBroadcastSoundEnabled":true})");
  EXPECT_EQ(DesktopNotificationPreferenceService::load(),
            defaults.copyWith({.pricePopupEnabled = false, .marketBroadcastSoundEnabled = true}));
  // The new text replaces the old one whole, so pricePopupEnabled is true again; nothing carries
  // over from the previous load.
  storeText(R"({"priceSoundEnabled":true})");
  EXPECT_EQ(DesktopNotificationPreferenceService::load(),
            defaults.copyWith({.priceSoundEnabled = true}));
}

TEST_F(NotificationPreferencesTest, AValueOfAnotherTypeFailsTheReaderAndLoadFallsBackToDefaults) {
  // No value is coerced: 1 and "true" are refused just as an array is.
  for (const char *bad : {R"({"priceSoundEnabled":1})", R"({"pricePopupEnabled":"true"})",
                          R"({"marketBroadcastEnabled":[]})"}) {
    SCOPED_TRACE(bad);
    // The reader throws, while load turns the same failure into a log line and a full set of
    // defaults.
    EXPECT_THROW(DesktopNotificationPreferences::fromJson(boost::json::parse(bad).as_object()),
                 pq::JsonTypeError);
    storeText(bad);
    pqtest::LogCapture log;
    EXPECT_EQ(DesktopNotificationPreferenceService::load(), DesktopNotificationPreferences{});
    EXPECT_TRUE(log.contains(QStringLiteral("[notify] ")));
  }
}

TEST_F(NotificationPreferencesTest, SavedObjectHasTheSevenKeysInOrderAndSurvivesARestart) {
  const auto changed = DesktopNotificationPreferences{}.copyWith(
      {.priceContinuousEnabled = false, .marketBroadcastPopupEnabled = false});
  EXPECT_FALSE(changed.priceContinuousEnabled);
  EXPECT_FALSE(changed.marketBroadcastPopupEnabled);
  EXPECT_TRUE(changed.marketBroadcastEnabled);
  QCoro::waitFor(DesktopNotificationPreferenceService::save(changed));

  const auto stored = pq::StorageService::getJson(DesktopNotificationPreferenceService::storageKey);
  ASSERT_TRUE(stored.has_value());
  std::vector<std::string> keys;
  // Boost.JSON objects iterate in insertion order, so this list also shows the order in which the
  // keys were written.
  for (const auto &kv : *stored) keys.emplace_back(kv.key());
  EXPECT_EQ(keys, (std::vector<std::string>{
                      "pricePopupEnabled", "priceSoundEnabled", "priceContinuousEnabled",
                      "marketBroadcastEnabled", "marketBroadcastPopupEnabled",
                      "marketBroadcastSoundEnabled", "marketBroadcastShowContent"}));
  // Closes the store and opens it again on the same folder, so the next load depends on what
  // reached the file.
  restart();
  EXPECT_EQ(DesktopNotificationPreferenceService::load(), changed);
  EXPECT_EQ(DesktopNotificationPreferenceService::marketPromptStorageKey(42),
            QStringLiteral("last_market_broadcast_prompt_42"));
}

TEST(SummarizeBroadcast, StripsTagsAndEntitiesCollapsesBlanksAndCutsAt100CodePoints) {
  const QString han100 = QString(100, QChar(0x6DA8));  // 涨
  const QString emoji = QString::fromUcs4(U"\U0001F4C8");
  // This emoji takes two UTF-16 units, so 101 of them are 202 QChars. Cutting at 100 code points
  // keeps 200 units, hence left(200) below; counting QChars would keep 50 emoji.
  QString emoji101;
  for (int i = 0; i < 101; ++i) emoji101 += emoji;
  struct Case {
    QString text;
    QString expected;
  };
  // Tags have to go before entities are decoded: "&amp;lt;b&amp;gt;" turns into "&lt;b&gt;" and
  // then "<b>", which must survive as text. An unclosed "<", as in "a<b", is not a tag.
  const Case cases[] = {
      {QStringLiteral("<p>A&amp;B</p>"), QStringLiteral("A&B")},
      {han100 + QStringLiteral("跌"), han100 + QStringLiteral("……")},
      {han100, han100},
      {QStringLiteral("<p> </p>\n\t<br/>&nbsp;"), QString()},
      {QStringLiteral("&amp;lt;b&amp;gt; &quot;x&quot; &#39;y&#39;"),
       QStringLiteral("<b> \"x\" 'y'")},
      {QStringLiteral("  上证\u3000指数\n\n<b>走强</b>  "), QStringLiteral("上证 指数 走强")},
      {QStringLiteral("a<b"), QStringLiteral("a<b")},
      {emoji101, emoji101.left(200) + QStringLiteral("……")},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    EXPECT_EQ(DesktopNotificationPreferenceService::summarizeBroadcast(c.text), c.expected);
  }
}

}  // namespace
