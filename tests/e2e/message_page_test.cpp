// The upgrade conversation against the stand-in: pictures uploaded to its
// object store and sent with the text, the operator's pushed reply, unread
// counts that reading clears, and uploads the store refuses.
#include "content_screen_fixture.h"

#include "ui/message/chat_bubble.h"
#include "ui/message/conversation_list.h"
#include "ui/message/message_page.h"
#include "ui/message/picture_thumb.h"

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>

namespace {

using pq::MessagePage;
using pqtest::spinUntil;

// Fixture for the conversation screen. Tests sign in, open the page and fill `picked` before
// asking it to upload; the operator's side is played by admin commands, whose effect reaches the
// open page by push.
class MessageScreen : public pqtest::ContentScreenTest {
 protected:
  // Returns the page after its first load. The caller owns it as a local, so it is destroyed
  // before the base fixture takes down the api and the client it refers to.
  std::unique_ptr<MessagePage> open() {
    pq::MessagePageOptions options;
    // Replaces the file dialog. `picked` is read when the page asks for pictures, so a test can
    // fill it after the page has been opened.
    options.pickImages = [this](QWidget *) -> QCoro::Task<std::vector<pq::PickedImage>> {
      co_return picked;
    };
    options.scrollDuration = std::chrono::milliseconds(1);
    auto page = std::make_unique<MessagePage>(*api, *client, options);
    page->resize(1280, 744);
    page->show();
    toasts = std::make_unique<pqtest::ToastLog>(page.get());
    EXPECT_TRUE(spinUntil([&] { return !page->isLoading(); }, 10000));
    return page;
  }
  // isVisibleTo() leaves out bubbles that are themselves hidden, whether or not the page is on
  // screen. Tests rely on the order of the result matching the order of the replies.
  static std::vector<pq::ChatBubble *> bubbles(MessagePage &page) {
    std::vector<pq::ChatBubble *> out;
    for (auto *b : page.findChildren<pq::ChatBubble *>())
      if (b->isVisibleTo(&page)) out.push_back(b);
    return out;
  }
  // Waits for an exact number of replies. The detail is checked for null first, because a trader
  // without a conversation has none.
  bool reloaded(MessagePage &page, std::size_t replies) {
    return spinUntil(
        [&] {
          return !page.isLoading() && page.detail() && page.detail()->replies.size() == replies;
        },
        10000);
  }

  std::vector<pq::PickedImage> picked;
  std::unique_ptr<pqtest::ToastLog> toasts;
};

// The number of replies tracks the progress: 1 for the welcome, 2 after the user's message, 3
// after the operator's answer.
TEST_F(MessageScreen, SendsTextWithTwoPicturesAndReadsTheOperatorsPushedReply) {
  ASSERT_TRUE(signIn());
  auto page = open();
  EXPECT_EQ(page->windowTitle(), "我要升级");
  // The demo account starts with the operators' welcome.
  ASSERT_TRUE(page->questionsId());
  ASSERT_EQ(page->detail()->replies.size(), 1u);
  EXPECT_TRUE(page->detail()->replies.front().isAdmin);
  EXPECT_EQ(page->input()->placeholderText(), "输入追问内容...");
  // Kept to show further down that the message was added to this conversation.
  const std::int64_t conversation = *page->questionsId();

  // Nothing is sent without text, pictures or not.
  page->_send();
  EXPECT_EQ(toasts->texts.last(), "请输入内容");

  // Two names that need work: an extension in capitals and none at all. Both stored addresses have
  // to end in ".png".
  picked = {{pqtest::pngBytes(Qt::red, {60, 40}), QStringLiteral("k线截图.PNG")},
            {pqtest::pngBytes(Qt::blue, {60, 40}), QStringLiteral("会员页")}};
  page->_pickAndUpload();
  // An upload that fails also ends isUploading(), so the number of attached pictures is part of
  // the condition and the toasts are printed if it is not reached.
  ASSERT_TRUE(spinUntil(
      [&] { return !page->isUploading() && page->attachedPictures().size() == 2; }, 10000))
      << qPrintable(toasts->texts.join(" | "));
  EXPECT_TRUE(page->attachedPictures()[0].endsWith(".png"));
  EXPECT_TRUE(page->attachedPictures()[1].endsWith(".png"));  // no extension: ".png"
  EXPECT_TRUE(log.contains("[user_msg] pickImages returned 2 image(s)"));

  // The spaces around the text are there on purpose; the reply stored on the server is compared
  // without them.
  page->input()->setPlainText(QStringLiteral("  申请升级VIP3，收藏数量增加到200  "));
  page->_send();
  ASSERT_TRUE(reloaded(*page, 2)) << qPrintable(toasts->texts.join(" | "));
  // After a successful send the input and the attachments are emptied, so the next message does
  // not carry the same pictures.
  EXPECT_TRUE(toasts->texts.contains("发送成功"));
  EXPECT_TRUE(page->attachedPictures().isEmpty());
  EXPECT_TRUE(page->input()->toPlainText().isEmpty());
  const pq::MessageReply mine = page->detail()->replies.back();
  EXPECT_FALSE(mine.isAdmin);
  EXPECT_EQ(mine.content, "申请升级VIP3，收藏数量增加到200");
  EXPECT_EQ(mine.imgList().size(), 2);
  EXPECT_EQ(*page->questionsId(), conversation);  // a follow-up, not a new conversation

  // The user's bubble is on the right and its two pictures load from the store.
  auto shown = bubbles(*page);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_TRUE(shown[0]->isAdmin());
  EXPECT_FALSE(shown[1]->isAdmin());
  // The thumbnails load on their own after the bubble appears, hence the wait for both to be
  // shown.
  const auto thumbs = shown[1]->findChildren<pq::PictureThumb *>();
  ASSERT_EQ(thumbs.size(), 2);
  ASSERT_TRUE(spinUntil(
      [&] {
        return thumbs[0]->status() == pq::PictureThumb::Status::shown &&
               thumbs[1]->status() == pq::PictureThumb::Status::shown;
      },
      10000));

  // The operator answers; the push brings the reply onto the open screen.
  ASSERT_EQ(
      admin({QStringLiteral("reply"), QStringLiteral("--message"), QString::number(conversation),
             QStringLiteral("--content"), QStringLiteral("已为您开通VIP3")}),
      0);
  // Nothing on the page is touched here: the third reply can appear only because the push makes it
  // load again.
  ASSERT_TRUE(reloaded(*page, 3));
  EXPECT_TRUE(page->detail()->replies.back().isAdmin);
  EXPECT_EQ(page->detail()->replies.back().content, "已为您开通VIP3");
}

// Unread counts are compared twice, as shown in the list and as the server reports them, so a
// count cleared only on screen would be noticed.
TEST_F(MessageScreen, UnreadRepliesAreCountedUntilTheirConversationIsRead) {
  ASSERT_TRUE(signIn());
  auto page = open();
  ASSERT_TRUE(page->questionsId());
  const std::int64_t shownId = *page->questionsId();
  // A second conversation, and an operator reply in it while another is shown.
  bool sent = false;
  // Sent through the api and not the page, so the conversation on screen stays the first one.
  ASSERT_TRUE(pqtest::waitTask(api->sendMessage(QStringLiteral("另一个申请"), {}), &sent));
  std::vector<pq::MessageSummary> listed;
  ASSERT_TRUE(pqtest::waitTask(api->getMyMessages(), &listed));
  // 0 means not found. With two conversations, the one that is not shown must be the new one.
  std::int64_t otherId = 0;
  for (const auto &c : listed)
    if (c.questionsId != shownId) otherId = c.questionsId;
  ASSERT_NE(otherId, 0);
  ASSERT_EQ(admin({QStringLiteral("reply"), QStringLiteral("--message"), QString::number(otherId),
                   QStringLiteral("--content"), QStringLiteral("请补充截图")}),
            0);
  // The push has to update the list although it concerns a conversation that is not open.
  ASSERT_TRUE(
      spinUntil([&] { return page->conversationList()->unreadShown(otherId) == 1; }, 10000));
  EXPECT_EQ(*page->questionsId(), shownId);  // the conversation shown stays shown
  EXPECT_EQ(page->conversationList()->rowCount(), 2);

  // Choosing the conversation loads it, and that loading is what marks its replies as read.
  page->_chooseConversation(otherId);
  ASSERT_TRUE(
      spinUntil([&] { return !page->isLoading() && *page->questionsId() == otherId; }, 10000));
  EXPECT_EQ(page->conversationList()->unreadShown(otherId), 0);
  EXPECT_EQ(page->detail()->replies.back().content, "请补充截图");
  // The server agrees: reading cleared them.
  ASSERT_TRUE(pqtest::waitTask(api->getMyMessages(), &listed));
  for (const auto &c : listed) {
    if (c.questionsId == otherId) {
      EXPECT_EQ(pq::ConversationList::unreadCount(c), 0);
    }
  }
}

TEST_F(MessageScreen, ARefusedUploadKeepsThePicturesAlreadyAttached) {
  ASSERT_TRUE(signIn());
  auto page = open();
  // The store takes at most 10 MB a picture.
  picked = {{pqtest::pngBytes(Qt::green, {60, 40}), QStringLiteral("a.png")},
            {pqtest::pngBytes(Qt::red, {60, 40}) + QByteArray(11 * 1024 * 1024, '\0'),
             QStringLiteral("huge.png")},
            {pqtest::pngBytes(Qt::blue, {60, 40}), QStringLiteral("c.png")}};
  page->_pickAndUpload();
  // The toast is part of the condition because isUploading() alone would also be false before the
  // upload has begun.
  ASSERT_TRUE(spinUntil([&] { return !page->isUploading() && !toasts->texts.isEmpty(); }, 20000));
  EXPECT_EQ(page->attachedPictures().size(), 1);
  EXPECT_TRUE(toasts->texts.last().startsWith("上传失败: OSS上传失败: "))
      << qPrintable(toasts->texts.last());
  EXPECT_TRUE(log.contains("[user_msg] upload error: OSS上传失败: "));
  // The remaining picture can still be removed by its index after the failure, which leaves the
  // list empty.
  page->_removeAttachment(0);
  EXPECT_TRUE(page->attachedPictures().isEmpty());
}

// A freshly registered account has no welcome message, so the page starts without a conversation
// id and shows its empty state.
TEST_F(MessageScreen, ANewTraderOpensTheFirstConversationBySending) {
  ASSERT_TRUE(registerAndSignIn(QStringLiteral("13912345678")));
  auto page = open();
  EXPECT_FALSE(page->questionsId());
  EXPECT_TRUE(page->findChild<QWidget *>("messageEmpty")->isVisibleTo(page.get()));
  EXPECT_EQ(page->input()->placeholderText(), "请填写希望升级的VIP等级、收藏数量或需要开通的功能");
  page->input()->setPlainText(QStringLiteral("申请延长使用期限"));
  page->_send();
  // One reply, the user's own: the first send creates the conversation instead of adding to one.
  ASSERT_TRUE(reloaded(*page, 1));
  EXPECT_TRUE(page->questionsId());
  // The hint changes from asking for the wish to asking for a follow-up once a conversation
  // exists.
  EXPECT_EQ(page->input()->placeholderText(), "输入追问内容...");
  EXPECT_EQ(page->conversationList()->rowCount(), 1);
}

}  // namespace
