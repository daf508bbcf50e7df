// One message of the upgrade conversation: which side it sits on, its time,
// its pictures, and the addresses a picture may be fetched from.
#include "ui/ui_fixture.h"

#include "data/upload/picture_loader.h"
#include "support/stand_in_harness.h"
#include "support/test_support.h"
#include "support/zone_override.h"
#include "ui/message/chat_bubble.h"
#include "ui/message/picture_thumb.h"

#include <QLabel>

#include <boost/json.hpp>

namespace {

// Builds chat bubbles from JSON replies and checks what the user would see: side, time label,
// wrapped text and thumbnails. Each reply passes through the same fromJson() step, so the tests
// also cover missing and mistyped fields. All bubbles in a test share the fixture's picture
// loader, whose address has no listener and whose counter tells a refused picture from a failed
// download.
pq::MessageReply reply(const char *json) {
  return pq::MessageReply::fromJson(boost::json::parse(json).as_object());
}

class ChatBubbleTest : public pqtest::UiFixture {
 protected:
  // A lambda called on the spot fills in the options, as the loader takes them at construction.
  // Being a member, it is new for each test, so the download counter starts from zero.
  pq::PictureLoader pictures{[] {
    pq::PictureLoaderOptions o;
    o.storeBase = QStringLiteral("https://127.0.0.1:9");  // nothing listens
    return o;
  }()};
};

TEST_F(ChatBubbleTest, OnlyTheNumberOneMarksAnAdministrator) {
  const struct {
    const char *json;
    bool admin;
  } cases[] = {
      {R"({"content":"a","flag":1})", true},
      {R"({"content":"a","flag":0})", false},
      {R"({"content":"a"})", false},
      {R"({"content":"a","flag":"1"})", false},
  };
  for (const auto &c : cases) {
    pq::ChatBubble bubble(reply(c.json), pictures, {});
    bubble.resize(600, 200);
    bubble.show();
    EXPECT_EQ(bubble.isAdmin(), c.admin) << c.json;
    // The administrator's bubble starts at the left, the user's ends at the right.
    const QRect r(bubble.bubble()->mapTo(&bubble, QPoint()), bubble.bubble()->size());
    // The rectangle is in the coordinates of a widget 600 wide: a bubble on the left starts before
    // 100, one on the right ends beyond 500.
    if (c.admin)
      EXPECT_LT(r.left(), 100) << c.json;
    else
      EXPECT_GT(r.right(), 500) << c.json;
  }
}

TEST_F(ChatBubbleTest, TimeIsMonthDayHourMinuteOnTheExchangesClock) {
  pqtest::ZoneOverride newYork("America/New_York");
  // A time without a zone is taken as already on the exchange's clock, so 07:05 stays 07:05 even
  // though the computer is set to New York.
  EXPECT_EQ(pq::chatBubbleTime(QDateTime(QDate(2026, 3, 9), QTime(7, 5))), "03-09 07:05");
  // 23:05 UTC on the 8th plus eight hours is 07:05 on the 9th, so the date moves as well.
  EXPECT_EQ(pq::chatBubbleTime(QDateTime(QDate(2026, 3, 8), QTime(23, 5), Qt::UTC)), "03-09 07:05");
  EXPECT_EQ(pq::chatBubbleTime(std::nullopt), "");
  pq::ChatBubble bubble(reply(R"({"content":"a","replyDate":"2026-03-09T07:05:00"})"), pictures,
                        {});
  ASSERT_TRUE(bubble.timeLabel());
  EXPECT_EQ(bubble.timeLabel()->text(), "03-09 07:05");
  pq::ChatBubble unknown(reply(R"({"content":"a","replyDate":"yesterday"})"), pictures, {});
  // A date that cannot be parsed leaves the label out altogether, so a caller must check the
  // pointer.
  EXPECT_EQ(unknown.timeLabel(), nullptr);
}

TEST_F(ChatBubbleTest, LongTextWrapsWithinSeventyTwoPerCentAndPicturesOpenThePreview) {
  QString opened;
  pq::ChatBubble bubble(
      reply(
          R"({"content":"申请升级VIP3，并把股票收藏数量增加到两百只，期货收藏数量增加到五十个，谢谢管理员",
                "imgs":" /uploads/7/a.png ,, javascript:alert(1) ,"})"),
      pictures, [&](const QString &path) { opened = path; });
  bubble.resize(500, 400);
  bubble.show();
  // The condition is never true, so this simply runs the event loop for 50 ms to let the layout
  // settle.
  pqtest::spinUntil([] { return false; }, 50);
  EXPECT_LE(bubble.bubble()->width(), int(500 * pq::ChatBubble::kMaxWidthShare));
  // About two line heights, less 4 pixels of tolerance, which a single line would not reach.
  EXPECT_GT(bubble.contentLabel()->height(), bubble.contentLabel()->fontMetrics().height() * 2 - 4);

  const auto thumbs = bubble.findChildren<pq::PictureThumb *>();
  // The list is split at commas, trimmed, and emptied of blanks: four pieces, two of them empty,
  // leave two thumbnails.
  ASSERT_EQ(thumbs.size(), 2);
  EXPECT_EQ(thumbs[0]->path(), "/uploads/7/a.png");
  EXPECT_EQ(thumbs[0]->size(), QSize(100, 100));
  // Another scheme is never fetched: it shows as a broken picture at once.
  pqtest::spinUntil([&] { return thumbs[1]->status() == pq::PictureThumb::Status::failed; }, 1000);
  EXPECT_EQ(thumbs[1]->status(), pq::PictureThumb::Status::failed);
  // Only the first path reached the loader; the second address failed without a request.
  EXPECT_EQ(pictures.downloads(), 1);
  Q_EMIT thumbs[0]->clicked(thumbs[0]->path());
  EXPECT_EQ(opened, "/uploads/7/a.png");
}

}  // namespace
