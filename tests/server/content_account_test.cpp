// Favourites, ranking, account changes and the sign-in refusals of every
// content request, against the real stand-in binary over TLS.
#include "content_helpers.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

using contenttest::js;
using contenttest::jsonText;
using contenttest::text;
using pqtest::StandInProcess;
using pqtest::WireClient;

namespace {

// The control channel's address; the data channel uses the path /data on the same server.
QUrl controlUrl(const StandInProcess &s) {
  return QUrl(s.url().toString() + QStringLiteral("/ws"));
}

// Registers `phone` with the demo password (so SignedInSession can sign it
// in), invited by `inviteCode` when given.
bool registerAccount(StandInProcess &server, const QString &phone, const QString &inviteCode = {}) {
  // Uses a connection of its own, which ends on return. The code has to be requested before the
  // registration can quote it. A missing or refused answer to either request gives false, and an
  // empty inviteCode is sent as it is.
  WireClient c;
  if (!c.open(controlUrl(server), server.caPath())) return false;
  auto sent = c.request(QStringLiteral("SendPhoneCode"), js(phone));
  if (!sent || sent->success == false) return false;
  const QString code = server.waitForCode(QStringLiteral("sms"));
  auto reg =
      c.request(QStringLiteral("Reg"), boost::json::object{{"UserPhone", js(phone)},
                                                           {"UserPass", js(server.demoPassword())},
                                                           {"UserCode", js(code)},
                                                           {"InviteCode", js(inviteCode)},
                                                           {"Platform", "windows"}});
  return reg && reg->success != false;
}

// Expects a reply whose body is an array; anything else throws. When pins is given, one flag is
// appended for each code in the same order, and what the list already held is kept.
QStringList favoriteCodes(const pq::NetSocketMessage &reply, QList<bool> *pins = nullptr) {
  QStringList codes;
  // Kept in a variable because the loop walks references into it.
  const boost::json::value body = reply.parsedBody();
  for (const auto &v : body.as_array()) {
    codes << text(v.at("Code"));
    if (pins) *pins << v.at("IsPinned").as_bool();
  }
  return codes;
}

TEST(ContentSignIn, EveryContentRequestNeedsASignedInAccount) {
  StandInProcess server;
  ASSERT_TRUE(server.start()) << qPrintable(server.stderrText());
  WireClient c;
  ASSERT_TRUE(c.open(controlUrl(server), server.caPath()));
  // Each action is sent with the same empty parameters. The sign-in refusal must therefore come
  // before any check of the parameters, or some of them would answer with an error of their own.
  std::vector<contenttest::Refusal> cases;
  for (const char *action :
       {"GetFavorites", "SetFavoriteOrder", "SetFavoritePinned", "GetRanking", "UserGetMessages",
        "UserGetMessageDetail", "UserSendMessage", "UserSendReply", "UserGetVideos",
        "UserGetVideoUrl", "UserLikeVideo", "GetMarketBroadcast", "UserLikeBroadcast",
        "GetOssUploadPolicy", "UpdateAccount", "DeleteAccount"})
    cases.push_back({action, js(QStringLiteral("{}")), "请先登录"});
  contenttest::expectRefusals(c, cases);
}

// Adds three favourites, orders them and pins one, restarts the server on the same directory, and
// reads back the list. It then moves the pin to see where an unpinned code lands.
TEST(ContentFavorites, OrderAndPinsSurviveARestart) {
  QTemporaryDir dir;
  // Held by pointer so that the stopped server can be replaced by a second one on the same
  // directory.
  auto server = std::make_unique<StandInProcess>(QStringList{}, dir.path());
  ASSERT_TRUE(server->start()) << qPrintable(server->stderrText());
  {
    // The session lives in this inner block, so its connections are gone before the server is
    // stopped.
    pqtest::SignedInSession s;
    ASSERT_TRUE(s.open(*server));
    for (const char *code : {"sh600519", "sz000001", "sz300750"}) {
      // InitCode is what makes a code a favourite here; ordering and pinning work on codes added
      // this way. sh601318 is not among them and is refused below.
      auto r =
          s.control.request(QStringLiteral("InitCode"), js(QString()), QString::fromLatin1(code));
      ASSERT_TRUE(r && r->success != false) << code;
    }
    // One code is given in upper case, yet the list comes back in lower case.
    auto order = s.control.request(
        QStringLiteral("SetFavoriteOrder"),
        boost::json::object{{"Codes", boost::json::array{"sz300750", "SH600519", "sz000001"}}},
        QString());
    ASSERT_TRUE(order);
    EXPECT_NE(order->success, false) << qPrintable(order->bodyString());
    auto pin = s.control.request(QStringLiteral("SetFavoritePinned"),
                                 boost::json::object{{"Code", "sz000001"}, {"IsPinned", true}},
                                 QStringLiteral("sz000001"));
    ASSERT_TRUE(pin);
    EXPECT_NE(pin->success, false) << qPrintable(pin->bodyString());

    // The refusals must change nothing: the second names the pinned code without a pin value, and
    // that code is still pinned after the restart.
    contenttest::expectRefusals(
        s.control,
        {
            {"SetFavoritePinned", boost::json::object{{"Code", "sh601318"}, {"IsPinned", true}},
             "未收藏该代码"},
            {"SetFavoritePinned", boost::json::object{{"Code", "sz000001"}}, "置顶参数错误"},
            {"SetFavoriteOrder", boost::json::object{{"Codes", "sz000001"}}, "排序参数错误"},
        });
  }
  ASSERT_EQ(server->stop(), 0);
  server = std::make_unique<StandInProcess>(QStringList{}, dir.path());
  ASSERT_TRUE(server->start()) << qPrintable(server->stderrText());
  pqtest::SignedInSession s;
  ASSERT_TRUE(s.open(*server));
  auto favorites = s.control.request(QStringLiteral("GetFavorites"), js(QString()), QString());
  ASSERT_TRUE(favorites && favorites->success != false);
  QList<bool> pins;
  // The saved order was sz300750, sh600519, sz000001. The pinned sz000001 moves to the front and
  // the other two keep their order.
  EXPECT_EQ(favoriteCodes(*favorites, &pins), QStringList({"sz000001", "sz300750", "sh600519"}));
  EXPECT_EQ(pins, QList<bool>({true, false, false}));
  const auto first = favorites->parsedBody().as_array().at(0).as_object();
  EXPECT_FALSE(text(first.at("Name")).isEmpty());
  const QDateTime added = QDateTime::fromString(text(first.at("SubscribedAt")), Qt::ISODateWithMs);
  EXPECT_TRUE(added.isValid());
  // Ten minutes in either direction allow for a slow run while still ruling out a wrong time zone
  // or a default date.
  EXPECT_LT(std::abs(added.secsTo(QDateTime::currentDateTimeUtc())), 600);

  // Unpinning puts the code first among the unpinned ones, as the client does.
  auto unpin =
      s.control.request(QStringLiteral("SetFavoritePinned"),
                        boost::json::object{{"Code", "sh600519"}, {"IsPinned", true}}, QString());
  ASSERT_TRUE(unpin && unpin->success != false);
  unpin =
      s.control.request(QStringLiteral("SetFavoritePinned"),
                        boost::json::object{{"Code", "sz000001"}, {"IsPinned", false}}, QString());
  ASSERT_TRUE(unpin && unpin->success != false);
  favorites = s.control.request(QStringLiteral("GetFavorites"), js(QString()), QString());
  ASSERT_TRUE(favorites);
  // sh600519 is now the pinned one. sz000001 comes next, ahead of sz300750, although the saved
  // order had it last.
  EXPECT_EQ(favoriteCodes(*favorites), QStringList({"sh600519", "sz000001", "sz300750"}));
}

TEST(ContentRanking, CountsRealInvitationsAndMarksTheCaller) {
  StandInProcess server;
  ASSERT_TRUE(server.start()) << qPrintable(server.stderrText());
  pqtest::SignedInSession demo;
  ASSERT_TRUE(demo.open(server));
  // Signing in again with the token returns the account's own id, from which its invite code and
  // its row in the ranking are found.
  auto relogin = demo.control.request(
      QStringLiteral("ReLogin"), boost::json::object{{"token", js(demo.reloadToken)}}, QString());
  ASSERT_TRUE(relogin && relogin->success != false);
  const auto me = relogin->parsedBody().as_object();
  EXPECT_EQ(me.at("yaoqin").to_number<int>(), 1);
  const qint64 myId = me.at("personId").to_number<qint64>();
  // The invite code is the id padded with zeros to four digits: 7 becomes 0007, and a longer id
  // stays as it is.
  const QString myCode = QStringLiteral("%1").arg(myId, 4, 10, QLatin1Char('0'));

  // Returns an empty object when no reply comes. Reading a field from it with at() then throws,
  // which fails the test.
  auto rankingOf = [&](WireClient &c) {
    auto r = c.request(QStringLiteral("GetRanking"), js(QStringLiteral("20")));
    EXPECT_TRUE(r && r->success != false);
    return r ? r->parsedBody().as_object() : boost::json::object{};
  };
  // Finds the row by id and not by isMe, so the same row can be looked up when another account
  // asks. An account without a row gives an empty object.
  auto myRow = [&](const boost::json::object &ranking) -> boost::json::object {
    for (const auto &row : ranking.at("ranking").as_array())
      if (row.at("inviterId").to_number<qint64>() == myId) return row.as_object();
    return {};
  };

  auto ranking = rankingOf(demo.control);
  EXPECT_EQ(ranking.at("myInviteCount").to_number<int>(), 4);
  EXPECT_EQ(text(ranking.at("myInviteCode")), myCode);
  const auto &rows = ranking.at("ranking").as_array();
  ASSERT_GE(rows.size(), 4u);
  EXPECT_EQ(text(rows[0].at("name")), "趋势猎手");
  EXPECT_EQ(rows[0].at("inviteCount").to_number<int>(), 6);
  int isMe = 0;
  // Counts the marked rows first, so that a ranking marking several rows fails even if the right
  // one is among them.
  for (const auto &row : rows) isMe += row.at("isMe").as_bool() ? 1 : 0;
  EXPECT_EQ(isMe, 1);
  EXPECT_TRUE(myRow(ranking).at("isMe").as_bool());

  // A new registration with the demo account's invite code counts at once.
  ASSERT_TRUE(registerAccount(server, QStringLiteral("13900000077"), myCode));
  // The caller's total and its row in the list must both go from 4 to 5; they are separate fields
  // of the answer.
  ranking = rankingOf(demo.control);
  EXPECT_EQ(ranking.at("myInviteCount").to_number<int>(), 5);
  EXPECT_EQ(myRow(ranking).at("inviteCount").to_number<int>(), 5);

  // Another account sees the same rows, none of them its own.
  pqtest::SignedInSession other;
  // registerAccount used the demo password, which is why this session can sign the new account in.
  ASSERT_TRUE(other.open(server, QStringLiteral("13900000077")));
  ranking = rankingOf(other.control);
  EXPECT_EQ(ranking.at("myInviteCount").to_number<int>(), 0);
  EXPECT_FALSE(myRow(ranking).at("isMe").as_bool());
}

TEST(ContentAccount, UpdateAccountStoresTheTrimmedName) {
  StandInProcess server;
  ASSERT_TRUE(server.start()) << qPrintable(server.stderrText());
  pqtest::SignedInSession s;
  ASSERT_TRUE(s.open(server));
  // On success codeOrMessage is the stored name, which the reply carries in its code field; on
  // refusal it is the message in the body. The row with a zero character passes the length 5,
  // because the text would otherwise end at the zero.
  struct Case {
    QString name;
    bool ok;
    QString codeOrMessage;
  } cases[] = {
      {QStringLiteral("  缠论学徒  "), true, QStringLiteral("缠论学徒")},
      {QStringLiteral("一二三四五六七八九十一二三四五六"), true,
       QStringLiteral("一二三四五六七八九十一二三四五六")},
      {QStringLiteral("   "), false, QStringLiteral("请输入新昵称")},
      {QStringLiteral("一二三四五六七八九十一二三四五六七"), false,
       QStringLiteral("昵称不能超过16个字符")},
      // Sixteen characters outside the basic plane are 32 UTF-16 units.
      {QStringLiteral("📈📉📈📉📈📉📈📉📈📉📈📉📈📉📈📉"), true, QStringLiteral("📈📉📈📉📈📉📈📉📈📉📈📉📈📉📈📉")},
      {QStringLiteral("📈📉📈📉📈📉📈📉📈📉📈📉📈📉📈📉📈"), false, QStringLiteral("昵称不能超过16个字符")},
      {QStringLiteral("缠论\n学徒"), false, QStringLiteral("昵称不能包含控制字符")},
      {QString::fromUtf16(u"缠论\u0000学徒", 5), false, QStringLiteral("昵称不能包含控制字符")},
      {QString::fromUtf16(u"缠论\u202e徒学"), false, QStringLiteral("昵称不能包含控制字符")},
      {QString::fromUtf16(u"缠论\u0085学徒"), false, QStringLiteral("昵称不能包含控制字符")},
  };
  // The rows run in order on one account. Five refusals follow the last accepted name, so the
  // check after the loop also shows that a refused name does not replace the stored one.
  for (const auto &c : cases) {
    auto reply = s.control.request(QStringLiteral("UpdateAccount"), js(c.name));
    ASSERT_TRUE(reply) << qPrintable(c.name);
    EXPECT_EQ(reply->success != false, c.ok) << qPrintable(c.name);
    EXPECT_EQ(c.ok ? reply->code.value_or(QString()) : reply->bodyString(), c.codeOrMessage);
  }
  auto relogin = s.control.request(QStringLiteral("ReLogin"),
                                   boost::json::object{{"token", js(s.reloadToken)}}, QString());
  ASSERT_TRUE(relogin && relogin->success != false);
  EXPECT_EQ(text(relogin->parsedBody().at("account")), "📈📉📈📉📈📉📈📉📈📉📈📉📈📉📈📉");
}

// Works on a newly registered account, gives it a message and a picture, deletes it, and then
// tries its old connections and its token.
TEST(ContentAccount, DeletedAccountLosesItsTokenAndItsConnections) {
  StandInProcess server;
  ASSERT_TRUE(server.start()) << qPrintable(server.stderrText());
  const QString phone = QStringLiteral("13900000088");
  ASSERT_TRUE(registerAccount(server, phone));
  pqtest::SignedInSession s;
  ASSERT_TRUE(s.open(server, phone));
  auto sent = s.control.request(QStringLiteral("UserSendMessage"),
                                jsonText({{"content", "请帮我升级"}, {"imgs", ""}}));
  ASSERT_TRUE(sent && sent->success != false);
  // The demo account's seeded welcome conversation is not this account's.
  contenttest::expectRefusals(
      s.control, {{"UserGetMessageDetail", jsonText({{"questionsId", 1}}), "留言不存在"},
                  {"UserSendReply", jsonText({{"questionsId", 1}, {"content", "x"}, {"imgs", ""}}),
                   "留言不存在"}});
  const QString picture = contenttest::uploadPicture(s, server.caPath());
  ASSERT_FALSE(picture.isEmpty());
  // Without this check, the file's absence after the deletion would prove nothing.
  ASSERT_TRUE(QFile::exists(server.dataDir() + "/" + picture));

  auto deleted = s.control.request(QStringLiteral("DeleteAccount"), js(QStringLiteral("{}")));
  ASSERT_TRUE(deleted);
  EXPECT_NE(deleted->success, false) << qPrintable(deleted->bodyString());
  // The server itself closes the data channel. The control channel stays open, as the requests
  // below are still answered on it.
  EXPECT_TRUE(s.data.waitClosed());
  EXPECT_FALSE(QFile::exists(server.dataDir() + "/" + picture));

  // The same connection is signed off; the token opens nothing any more.
  auto after = s.control.request(QStringLiteral("UserGetMessages"), js(QString()));
  ASSERT_TRUE(after);
  EXPECT_EQ(after->success, false);
  auto relogin = s.control.request(QStringLiteral("ReLogin"),
                                   boost::json::object{{"token", js(s.reloadToken)}}, QString());
  ASSERT_TRUE(relogin);
  EXPECT_EQ(relogin->success, false);
  // The old data channel is gone, so a new one is opened. Connecting needs no account; the token
  // and the session id are judged only when DataAuth is sent.
  WireClient data;
  ASSERT_TRUE(data.open(QUrl(server.url().toString() + QStringLiteral("/data")), server.caPath()));
  auto auth = data.request(
      QStringLiteral("DataAuth"),
      boost::json::object{{"token", js(s.reloadToken)}, {"sessionId", js(s.sessionId)}});
  ASSERT_TRUE(auth);
  EXPECT_EQ(auth->success, false);
}

}  // namespace
