// Messages, broadcasts and videos, with the operator commands' pushes to a
// signed-in client, against the real stand-in binary.
#include "content_helpers.h"
#include "server/services/content_common.h"
#include "support/zone_override.h"

#include <QImage>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>

using contenttest::js;
using contenttest::jsonText;
using contenttest::runAdmin;
using contenttest::text;

namespace {

// GoogleTest runs the suite hooks once per fixture class, so each of these three groups gets its
// own server process. Tests within one group share that server and whatever earlier tests stored
// on it, though each opens its own session.
class ContentMessages : public contenttest::SignedInServer {};
class ContentBroadcasts : public contenttest::SignedInServer {};
class ContentVideos : public contenttest::SignedInServer {};

// Uses EXPECT because ASSERT macros need a function that returns void. A missing reply gives an
// empty object, on which a caller's at() throws and fails the test.
boost::json::object detailOf(pqtest::SignedInSession &s, qint64 id) {
  auto r =
      s.control.request(QStringLiteral("UserGetMessageDetail"), jsonText({{"questionsId", id}}));
  EXPECT_TRUE(r && r->success != false);
  return r ? r->parsedBody().as_object() : boost::json::object{};
}

// Follows one thread from sending to the operator's answer. It counts on the account's list
// holding just the welcome at the start, so another test in this group that stores a message would
// break it.
TEST_F(ContentMessages, SendListDetailAndOperatorReplyPush) {
  auto list = request(QStringLiteral("UserGetMessages"), js(QString()));
  ASSERT_TRUE(list && list->success != false);
  ASSERT_EQ(list->parsedBody().as_array().size(), 1u);  // the operator's welcome
  const qint64 welcome = list->parsedBody().as_array()[0].at("questionsId").to_number<qint64>();
  auto welcomeDetail = detailOf(_session, welcome);
  ASSERT_EQ(welcomeDetail.at("replies").as_array().size(), 1u);
  // In a thread, flag 1 marks an entry from the operator and 0 one from the user, as the checks
  // further down show.
  EXPECT_EQ(welcomeDetail.at("replies").as_array()[0].at("flag").to_number<int>(), 1);

  // The stray blanks and the empty middle entry are deliberate: the server must trim the content
  // and each address and drop the blank one, leaving two addresses joined by a single comma.
  auto sent = request(QStringLiteral("UserSendMessage"),
                      jsonText({{"content", "  申请升级 VIP3  "},
                                {"imgs", " /uploads/1/a.png , ,/uploads/1/b.png"}}));
  ASSERT_TRUE(sent && sent->success != false) << qPrintable(sent->bodyString());
  const qint64 id = sent->parsedBody().at("questionsId").to_number<qint64>();
  auto replied =
      request(QStringLiteral("UserSendReply"),
              jsonText({{"questionsId", id}, {"content", "补充：收藏 50 只"}, {"imgs", ""}}));
  ASSERT_TRUE(replied && replied->success != false) << qPrintable(replied->bodyString());

  list = request(QStringLiteral("UserGetMessages"), js(QString()));
  ASSERT_TRUE(list);
  const boost::json::array rows = list->parsedBody().as_array();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].at("questionsId").to_number<qint64>(), id);  // latest activity first
  // The opening message counts as a reply too: one from UserSendMessage and one from UserSendReply
  // make 2.
  EXPECT_EQ(rows[0].at("replyCount").to_number<int>(), 2);

  auto detail = detailOf(_session, id);
  const auto &replies = detail.at("replies").as_array();
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(text(replies[0].at("content")), "申请升级 VIP3");
  EXPECT_EQ(text(replies[0].at("imgs")), "/uploads/1/a.png,/uploads/1/b.png");
  EXPECT_EQ(replies[0].at("flag").to_number<int>(), 0);
  EXPECT_TRUE(QDateTime::fromString(text(replies[1].at("replyDate")), Qt::ISODate).isValid());

  // The command runs as a separate process on the running server's data directory. runAdmin blocks
  // until it ends, so the push is collected afterwards, with up to 5 seconds for it to arrive.
  const auto admin = runAdmin({"reply", "--data-dir", _server->dataDir(), "--message",
                               QString::number(id), "--content", "已为您升级"});
  ASSERT_EQ(admin.exitCode, 0) << qPrintable(admin.err);
  auto push = _session.control.waitForAction(QStringLiteral("NewReplyNotification"), 5000);
  ASSERT_TRUE(push);
  EXPECT_EQ(push->parsedBody().at("questionsId").to_number<qint64>(), id);
  list = request(QStringLiteral("UserGetMessages"), js(QString()));
  EXPECT_EQ(list->parsedBody().as_array()[0].at("newcount2").to_number<int>(), 1);
  // The assignment replaces the object that `replies` refers into, so the array is looked up
  // afresh below instead of through that reference.
  detail = detailOf(_session, id);
  ASSERT_EQ(detail.at("replies").as_array().size(), 3u);
  EXPECT_EQ(detail.at("replies").as_array()[2].at("flag").to_number<int>(), 1);
  EXPECT_EQ(text(detail.at("replies").as_array()[2].at("content")), "已为您升级");
}

// Each refusal is compared by its full text, so rewording a message on the server means changing
// it here. An unknown number and a non-numeric id must give the same answer, and image addresses
// that climb out of the uploads path or use the file scheme are turned down. No case stores a
// message, which keeps the counts of the thread test valid.
TEST_F(ContentMessages, RefusesBadIdsAndBadContent) {
  contenttest::expectRefusals(
      _session.control,
      {
          {"UserGetMessageDetail", jsonText({{"questionsId", 99999}}), "留言不存在"},
          {"UserGetMessageDetail", jsonText({{"questionsId", "abc"}}), "留言不存在"},
          {"UserSendReply", jsonText({{"questionsId", 99999}, {"content", "x"}, {"imgs", ""}}),
           "留言不存在"},
          {"UserSendMessage", jsonText({{"content", "   "}, {"imgs", ""}}), "请输入内容"},
          {"UserSendMessage", jsonText({{"content", "x"}, {"imgs", "/uploads/../../etc/passwd"}}),
           "图片地址无效"},
          {"UserSendMessage", jsonText({{"content", "x"}, {"imgs", "file:///etc/passwd"}}),
           "图片地址无效"},
      });
}

TEST_F(ContentBroadcasts, SeededListPicturesAndOneLikePerAccount) {
  auto reply = request(QStringLiteral("GetMarketBroadcast"), nullptr);
  ASSERT_TRUE(reply && reply->success != false);
  const boost::json::array items = reply->parsedBody().as_array();
  ASSERT_GE(items.size(), 5u);
  // Starting from the largest value lets the first id pass. The comparison is strict, so a
  // repeated id fails as well as a rising one.
  qint64 previous = std::numeric_limits<qint64>::max();
  QString picture;
  for (const auto &v : items) {
    const auto &item = v.as_object();
    const qint64 id = item.at("quotesId").to_number<qint64>();
    EXPECT_LT(id, previous);  // newest first
    previous = id;
    EXPECT_FALSE(text(item.at("message")).isEmpty());
    EXPECT_FALSE(text(item.at("createTime")).isEmpty());
    EXPECT_TRUE(item.at("hasLiked").is_bool());
    // Keeps the last address met in the whole list; the check after the loop needs at least one
    // broadcast with a picture.
    for (const auto &url : item.at("imageUrls").as_array()) picture = text(url);
  }
  ASSERT_FALSE(picture.isEmpty());
  ASSERT_TRUE(picture.startsWith(_server->mediaUrl() + "/uploads/")) << qPrintable(picture);
  // Fetching and decoding the picture proves that the address in the list leads to a real image
  // and not just to a well-formed link.
  const auto served = contenttest::https(picture, _server->caPath());
  EXPECT_EQ(served.status, 200);
  EXPECT_EQ(served.contentType, "image/png");
  EXPECT_FALSE(QImage::fromData(served.body).isNull());

  // `items` is a copy taken before any like, so `good` stays the starting count. The account must
  // not have liked this broadcast yet, or the first attempt would add nothing.
  const auto &first = items[0].as_object();
  const qint64 id = first.at("quotesId").to_number<qint64>();
  const int good = first.at("good").to_number<int>();
  // Liking twice succeeds both times but counts once: from 7, both answers must say 8, not 8 and
  // then 9.
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto like = request(QStringLiteral("UserLikeBroadcast"), jsonText({{"quotesId", id}}));
    ASSERT_TRUE(like && like->success != false);
    EXPECT_EQ(like->parsedBody().at("good").to_number<int>(), good + 1) << attempt;
  }
  reply = request(QStringLiteral("GetMarketBroadcast"), nullptr);
  EXPECT_TRUE(reply->parsedBody().as_array()[0].at("hasLiked").as_bool());
  auto bad = request(QStringLiteral("UserLikeBroadcast"), jsonText({{"quotesId", 424242}}));
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad->success, false);
  EXPECT_EQ(bad->bodyString(), "播报不存在");
}

TEST_F(ContentBroadcasts, OperatorPublishIsPushedToConnectedClients) {
  QTemporaryDir dir;
  // The unusual size serves as a fingerprint: the picture fetched at the end must decode to 40 by
  // 30, which ties it to this file.
  QImage image(40, 30, QImage::Format_RGB32);
  // A new QImage holds uninitialised pixels until it is filled.
  image.fill(Qt::red);
  const QString picture = dir.filePath("chart.png");
  ASSERT_TRUE(image.save(picture));

  const auto admin = runAdmin({"broadcast", "--data-dir", _server->dataDir(), "--title", "盘中快讯",
                               "--content", "沪指站上 3100 点", "--picture", picture});
  ASSERT_EQ(admin.exitCode, 0) << qPrintable(admin.err);
  auto push =
      _session.control.waitForAction(QStringLiteral("NewMarketBroadcastNotification"), 5000);
  ASSERT_TRUE(push);
  const qint64 pushed = push->parsedBody().at("quotesId").to_number<qint64>();

  auto reply = request(QStringLiteral("GetMarketBroadcast"), nullptr);
  ASSERT_TRUE(reply);
  const boost::json::object latest = reply->parsedBody().as_array()[0].as_object();
  // The pushed id must be the first one in the list, so a client told of a broadcast finds it at
  // the top.
  EXPECT_EQ(latest.at("quotesId").to_number<qint64>(), pushed);
  EXPECT_EQ(text(latest.at("message")), "沪指站上 3100 点");
  EXPECT_EQ(latest.at("good").to_number<int>(), 0);
  ASSERT_EQ(latest.at("imageUrls").as_array().size(), 1u);
  const auto served =
      contenttest::https(text(latest.at("imageUrls").as_array()[0]), _server->caPath());
  EXPECT_EQ(QImage::fromData(served.body).size(), QSize(40, 30));
}

TEST_F(ContentVideos, PagesOfTwentyThenTheRest) {
  struct Case {
    int page;
    // The 26 videos split into 20, 6 and 0; a page past the end is an empty list, not a refusal,
    // and still reports the full total.
    size_t count;
  } cases[] = {{1, 20}, {2, 6}, {3, 0}};
  // Gathers ids across pages: 20 + 6 rows give 26 distinct ids only if no video appears on both
  // pages.
  QSet<qint64> seen;
  for (const auto &c : cases) {
    auto reply =
        request(QStringLiteral("UserGetVideos"), jsonText({{"page", c.page}, {"pageSize", 20}}));
    ASSERT_TRUE(reply && reply->success != false) << c.page;
    const auto body = reply->parsedBody().as_object();
    const auto &list = body.at("list").as_array();
    EXPECT_EQ(list.size(), c.count) << c.page;
    EXPECT_EQ(body.at("total").to_number<int>(), 26);
    for (const auto &v : list) {
      seen.insert(v.at("vid").to_number<qint64>());
      EXPECT_FALSE(text(v.at("title")).isEmpty());
      EXPECT_FALSE(text(v.at("videoid")).isEmpty());
      EXPECT_TRUE(text(v.at("img")).startsWith(_server->mediaUrl()));
      // Both counters must be whole JSON numbers; one sent as text or with a fraction fails here.
      EXPECT_TRUE(v.at("cs").is_int64() && v.at("good").is_int64());
    }
  }
  EXPECT_EQ(seen.size(), 26);
}

TEST_F(ContentVideos, OneLikePerAccountAndBadIdsRefused) {
  auto page = request(QStringLiteral("UserGetVideos"), jsonText({{"page", 1}, {"pageSize", 20}}));
  ASSERT_TRUE(page);
  const boost::json::object video = page->parsedBody().at("list").as_array()[3].as_object();
  const qint64 vid = video.at("vid").to_number<qint64>();
  const qint64 good = video.at("good").to_number<qint64>();
  // As with broadcasts, the second like is accepted and returns the same count as the first.
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto like = request(QStringLiteral("UserLikeVideo"), jsonText({{"vid", vid}}));
    ASSERT_TRUE(like && like->success != false);
    EXPECT_EQ(like->parsedBody().at("good").to_number<qint64>(), good + 1) << attempt;
  }
  contenttest::expectRefusals(
      _session.control,
      {
          {"UserLikeVideo", jsonText({{"vid", 9999}}), "视频不存在"},
          {"UserLikeVideo", jsonText({{"vid", "x"}}), "视频不存在"},
          {"UserGetVideoUrl", jsonText({{"videoId", "no-such-video"}}), "视频不存在"},
      });
}

TEST_F(ContentVideos, PlayAddressServesAnMp4OrSaysWhyNot) {
  auto page = request(QStringLiteral("UserGetVideos"), jsonText({{"page", 1}, {"pageSize", 20}}));
  ASSERT_TRUE(page);
  const boost::json::object video = page->parsedBody().at("list").as_array()[0].as_object();
  auto reply =
      _session.control.request(QStringLiteral("UserGetVideoUrl"),
                               jsonText({{"videoId", video.at("videoid")}}), std::nullopt, 30000);
  ASSERT_TRUE(reply);
  // The expected outcome depends on whether ffmpeg is on this process's PATH. Without it the
  // refusal text is checked and the test ends there, so the download checks run only on machines
  // that have it.
  if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty()) {
    EXPECT_EQ(reply->success, false);
    EXPECT_EQ(reply->bodyString(), "视频暂不可用：服务器未安装 ffmpeg");
    return;
  }
  ASSERT_NE(reply->success, false) << qPrintable(reply->bodyString());
  const QString url = text(reply->parsedBody().at("url"));
  ASSERT_TRUE(url.startsWith(_server->mediaUrl() + "/media/")) << qPrintable(url);
  const auto served = contenttest::https(url, _server->caPath());
  EXPECT_EQ(served.status, 200);
  EXPECT_EQ(served.contentType, "video/mp4");
  // An MP4 file opens with a four-byte box size followed by the box type, so "ftyp" sits at bytes
  // 4 to 7.
  EXPECT_EQ(served.body.mid(4, 4), "ftyp");
  page = request(QStringLiteral("UserGetVideos"), jsonText({{"page", 1}, {"pageSize", 20}}));
  // `video` was copied before the address was requested, so the fresh page must show exactly one
  // more in cs.
  EXPECT_EQ(page->parsedBody().at("list").as_array()[0].at("cs").to_number<qint64>(),
            video.at("cs").to_number<qint64>() + 1);
}

TEST(ContentVideosWithoutFfmpeg, PlayAddressIsAClearRefusal) {
  // A child process takes its environment when it starts, so the variable is set just before and
  // removed right after, keeping it from servers started later. The result of start() is kept and
  // asserted only once the variable is gone, because a failing ASSERT returns at once and would
  // leave it set.
  qputenv("PELLOQ_FFMPEG", "/nonexistent/ffmpeg");
  pqtest::StandInProcess server;
  const bool started = server.start();
  qunsetenv("PELLOQ_FFMPEG");
  ASSERT_TRUE(started) << qPrintable(server.stderrText());
  pqtest::SignedInSession s;
  ASSERT_TRUE(s.open(server));
  auto reply =
      s.control.request(QStringLiteral("UserGetVideoUrl"), jsonText({{"videoId", "tutorial-01"}}));
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->success, false);
  EXPECT_EQ(reply->bodyString(), "视频暂不可用：服务器未安装 ffmpeg");
}

TEST(ContentTimes, AreWrittenOnTheExchangesClockWhateverTheMachinesZone) {
  // With the machine's zone forced to UTC, a conversion to local time would leave 14:59 and fail.
  // The exchange is eight hours ahead, so 14:59 UTC must read 22:59 on the same day.
  pqtest::ZoneOverride utc("UTC");
  const QDateTime instant(QDate(2026, 12, 14), QTime(14, 59), Qt::UTC);
  EXPECT_EQ(pqs::exchangeTimeText(instant), "2026-12-14T22:59:00");
  EXPECT_EQ(pqs::exchangeTimeText(instant, QStringLiteral("yyyy-MM-dd HH:mm")), "2026-12-14 22:59");
}

}  // namespace
