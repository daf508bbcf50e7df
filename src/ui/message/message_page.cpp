/*
 * Runs the upgrade-request screen: a guide and the user's requests on the left, the chosen
 * conversation and an input bar on the right. _loadData() fetches the list and one conversation
 * into _conversations, _questionsId and _detail, and the render methods bring the widgets in line
 * with that state. Refreshing, choosing a row, sending and pushed notices all start it, so loads
 * can overlap and _loadGeneration lets the latest win. Pictures are uploaded when picked; _send()
 * passes on their paths. Coroutines hold a QPointer, since the page may be gone after a co_await.
 */
#include "ui/message/message_page.h"

#include "data/api/api_service.h"
#include "data/socket/socket_client.h"
#include "data/socket/user_facing_error.h"
#include "ui/auth/auth_form_page.h"
#include "ui/message/chat_bubble.h"
#include "ui/message/conversation_list.h"
#include "ui/message/picture_preview_dialog.h"
#include "ui/message/picture_thumb.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/pq_palette.h"
#include "ui/widgets/pq_app_bar.h"
#include "ui/widgets/pq_card.h"
#include "ui/widgets/pq_empty_state.h"
#include "ui/widgets/pq_icons.h"
#include "ui/widgets/pq_spinner.h"
#include "ui/widgets/pq_toast.h"
#include "wire/log.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTextBlock>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace pq {
namespace {

constexpr int kSidePanelWidth = 300;

QLabel *styledLabel(const QString &text, const char *style, QWidget *parent) {
  auto *l = new QLabel(text, parent);
  l->setProperty(kTextStyleProperty, style);
  l->setWordWrap(true);
  return l;
}

// The text field: one to three lines high; Enter sends, Shift+Enter breaks
// the line.
class ChatInput : public QPlainTextEdit {
 public:
  explicit ChatInput(std::function<void()> onSubmit, QWidget *parent)
      : QPlainTextEdit(parent), _onSubmit(std::move(onSubmit)) {
    setObjectName(QStringLiteral("chatInput"));
    setTabChangesFocus(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Typing, pasting and clear() all change the document, so the height follows the text whatever
    // its source.
    connect(document(), &QTextDocument::contentsChanged, this, [this] { fitHeight(); });
    restyle();
    fitHeight();
  }

 protected:
  void keyPressEvent(QKeyEvent *event) override {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Only Shift is looked at, so Enter with Ctrl or Alt sends as well. The key is swallowed even
    // if nothing gets sent, which keeps a line break out of the text.
    if (enter && !(event->modifiers() & Qt::ShiftModifier)) {
      if (_onSubmit) _onSubmit();
      return;
    }
    QPlainTextEdit::keyPressEvent(event);
  }
  void resizeEvent(QResizeEvent *event) override {
    QPlainTextEdit::resizeEvent(event);
    // A new width can wrap the text differently and so change the number of lines.
    fitHeight();
  }
  void changeEvent(QEvent *event) override {
    QPlainTextEdit::changeEvent(event);
    // A theme change arrives as a new palette.
    if (event->type() == QEvent::PaletteChange) restyle();
  }

 private:
  void restyle() {
    const QString css = QStringLiteral(
                            "QPlainTextEdit#chatInput { background: %1; color: %2; border: none;"
                            " border-radius: 8px; padding: 2px 6px; }")
                            .arg(PqColors::bgInput().name(), PqColors::textPrimary().name());
    // Applying a style sheet can itself change the palette, which leads back here through
    // changeEvent(). Applying the same text again has to be avoided, or the two would keep calling
    // each other.
    setStyleSheetIfChanged(this, css);
  }
  // Counts lines as wrapped on screen, not paragraphs; a block without a layout yet counts as one.
  // The result is held between 1 and 3, and longer text scrolls. With 20-pixel lines, a document
  // margin of 4 and no frame, two lines give 2 * 20 + 8 + 0 + 8 = 56 pixels.
  void fitHeight() {
    const int line = fontMetrics().lineSpacing();
    int lines = 0;
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next())
      lines += qMax(1, b.layout() ? b.layout()->lineCount() : 1);
    const int shown = qBound(1, lines, 3);
    const int h = shown * line + int(document()->documentMargin() * 2) + 2 * frameWidth() + 8;
    // Setting the height triggers resizeEvent(), which calls this method again; the comparison
    // ends that loop.
    if (height() != h) setFixedHeight(h);
  }

  std::function<void()> _onSubmit;
};

QToolButton *roundButton(PqIconName icon, const QString &tip, bool accent, QWidget *parent) {
  auto *b = new QToolButton(parent);
  b->setIcon(pqIcon(icon, accent ? QColor(Qt::white) : PqColors::accent()));
  b->setIconSize(QSize(22, 22));
  b->setFixedSize(44, 44);
  b->setToolTip(tip);
  b->setCursor(Qt::PointingHandCursor);
  // The radius of 22 is half the fixed size of 44, which makes the background a circle. Both
  // dimensions have to change together.
  b->setStyleSheet(
      accent ? QStringLiteral("QToolButton { border: none; border-radius: 22px; "
                              "background: #2196F3; }"
                              "QToolButton:hover { background: #42A5F5; }"
                              "QToolButton:disabled { background: rgba(33,150,243,0.5); }")
             : QStringLiteral("QToolButton { border: none; border-radius: 22px; "
                              "background: transparent; }"
                              "QToolButton:hover { background: palette(midlight); }"));
  return b;
}

// An attached picture with the small button that detaches it.
class Attachment : public QWidget {
 public:
  Attachment(const QString &path, PictureLoader &loader, std::function<void()> onRemove,
             std::function<void()> onOpen, QWidget *parent)
      : QWidget(parent) {
    // The widget is 8 pixels larger than the picture each way. With the picture moved down by 8
    // and the 20-pixel remove button in the top right corner, the button sticks out 8 pixels above
    // and to the right of the picture and covers 12 pixels of it.
    setFixedSize(MessagePage::kAttachmentSize + 8, MessagePage::kAttachmentSize + 8);
    auto *thumb = new PictureThumb(path, MessagePage::kAttachmentSize, loader, this);
    thumb->move(0, 8);
    // Neither callback is tested before the call, so both must be set; calling an empty
    // std::function throws.
    connect(thumb, &PictureThumb::clicked, this, [onOpen] { onOpen(); });
    auto *remove = new QToolButton(this);
    remove->setObjectName(QStringLiteral("removeAttachment"));
    remove->setIcon(pqIcon(PqIconName::close, Qt::white));
    remove->setIconSize(QSize(12, 12));
    remove->setFixedSize(20, 20);
    remove->setToolTip(QStringLiteral("移除"));
    remove->setCursor(Qt::PointingHandCursor);
    remove->setStyleSheet(QStringLiteral(
        "QToolButton { border: none; border-radius: 10px; background: rgba(0,0,0,0.65); }"
        "QToolButton:hover { background: #EF4444; }"));
    remove->move(width() - remove->width(), 0);
    connect(remove, &QToolButton::clicked, this, [onRemove] { onRemove(); });
  }
};

// A thin line in the border colour.
class Divider : public QWidget {
 public:
  explicit Divider(Qt::Orientation o, QWidget *parent) : QWidget(parent) {
    if (o == Qt::Horizontal)
      setFixedHeight(1);
    else
      setFixedWidth(1);
  }

 protected:
  void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), PqColors::border()); }
};

}  // namespace

// The uploader and the picture loader are built from _options, not from the moved-from parameter,
// so _options has to be declared ahead of them in the class.
MessagePage::MessagePage(ApiService &api, SocketClient &client, MessagePageOptions options,
                         QWidget *parent)
    : QWidget(parent),
      _api(api),
      _options(std::move(options)),
      _uploader(new OssUploader(api, _options.upload, this)),
      _pictures(new PictureLoader(_options.pictures, this)),
      _bar(new PqAppBar(QStringLiteral("我要升级"), this)) {
  setWindowTitle(QStringLiteral("我要升级"));
  auto *refresh = _bar->addAction(PqIconName::refresh, QStringLiteral("刷新"));
  refresh->setObjectName(QStringLiteral("messageRefresh"));
  connect(refresh, &QToolButton::clicked, this, [this] { _loadData(); });

  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  outer->addWidget(_bar);
  auto *columns = new QHBoxLayout;
  columns->setContentsMargins(0, 0, 0, 0);
  columns->setSpacing(0);
  outer->addLayout(columns, 1);

  // Left: what can be asked for, and the conversations.
  auto *side = new QWidget(this);
  side->setFixedWidth(kSidePanelWidth);
  auto *sideColumn = new QVBoxLayout(side);
  sideColumn->setContentsMargins(16, 16, 12, 16);
  sideColumn->setSpacing(10);
  sideColumn->addWidget(_buildGuide());
  sideColumn->addSpacing(6);
  sideColumn->addWidget(styledLabel(QStringLiteral("我的申请"), "titleMedium", side));
  auto *listScroll = new QScrollArea(side);
  listScroll->setWidgetResizable(true);
  listScroll->setFrameShape(QFrame::NoFrame);
  listScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  listScroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  listScroll->viewport()->setAutoFillBackground(false);
  auto *listHolder = new QWidget;
  auto *listColumn = new QVBoxLayout(listHolder);
  listColumn->setContentsMargins(0, 0, 0, 0);
  _list = new ConversationList(listHolder);
  connect(_list, &ConversationList::conversationChosen, this,
          [this](std::int64_t id) { _chooseConversation(id); });
  _listEmpty = styledLabel(QStringLiteral("暂无申请"), "bodySmall", listHolder);
  listColumn->addWidget(_list);
  listColumn->addWidget(_listEmpty);
  // Takes the spare height, so that a short list, or the label shown in its place, stays at the
  // top.
  listColumn->addStretch(1);
  listScroll->setWidget(listHolder);
  sideColumn->addWidget(listScroll, 1);
  columns->addWidget(side);
  columns->addWidget(new Divider(Qt::Vertical, this));

  // Right: the conversation and the input bar.
  auto *main = new QVBoxLayout;
  main->setContentsMargins(0, 0, 0, 0);
  main->setSpacing(0);
  // Holds four views, one visible at a time: spinner, error, empty and conversation.
  // _renderConversation() chooses between them.
  _conversationStack = new QStackedWidget(this);

  _loadingView = new QWidget(this);
  {
    auto *v = new QVBoxLayout(_loadingView);
    v->addStretch(1);
    v->addWidget(new PqSpinner(36, _loadingView), 0, Qt::AlignHCenter);
    v->addStretch(1);
  }
  _errorView = new QWidget(this);
  {
    auto *v = new QVBoxLayout(_errorView);
    v->addStretch(1);
    auto *text = styledLabel(QStringLiteral("加载失败，请稍后重试"), "bodyMedium", _errorView);
    text->setObjectName(QStringLiteral("messageError"));
    text->setAlignment(Qt::AlignHCenter);
    v->addWidget(text);
    auto *retry = new QPushButton(QStringLiteral("重试"), _errorView);
    retry->setObjectName(QStringLiteral("messageRetry"));
    retry->setProperty("pqRole", "text");
    retry->setCursor(Qt::PointingHandCursor);
    connect(retry, &QPushButton::clicked, this, [this] { _loadData(); });
    v->addWidget(retry, 0, Qt::AlignHCenter);
    v->addStretch(1);
  }
  _emptyView = new QWidget(this);
  {
    auto *v = new QVBoxLayout(_emptyView);
    v->setContentsMargins(32, 0, 32, 0);
    auto *state = new PqEmptyState(QStringLiteral("您还没有提交升级申请"),
                                   pqIcon(PqIconName::chat, Qt::black), _emptyView);
    state->setObjectName(QStringLiteral("messageEmpty"));
    v->addWidget(state, 1);
    auto *hint = styledLabel(QStringLiteral("请在下方填写需要升级的权益，管理员会尽快与您确认"),
                             "bodySmall", _emptyView);
    hint->setAlignment(Qt::AlignHCenter);
    v->addWidget(hint);
    v->addSpacing(40);
  }
  _scroll = new QScrollArea(this);
  _scroll->setObjectName(QStringLiteral("messageScroll"));
  _scroll->setWidgetResizable(true);
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  _scroll->viewport()->setAutoFillBackground(false);
  // The cast gives the braced list a single element type, which the loop needs. The first widget
  // added becomes the current one, so the stack begins on the spinner.
  for (QWidget *w : {_loadingView, _errorView, _emptyView, static_cast<QWidget *>(_scroll)})
    _conversationStack->addWidget(w);
  main->addWidget(_conversationStack, 1);
  main->addWidget(new Divider(Qt::Horizontal, this));
  main->addWidget(_buildInputBar());
  columns->addLayout(main, 1);

  // The listener is held by the client and may be called when the page is already gone, so it
  // captures a QPointer instead of this. Other push actions are ignored; a reply notice reloads
  // the list and the conversation shown.
  QPointer<MessagePage> self(this);
  _pushListener = client.onPush([self](const NetSocketMessage &m) {
    if (self && m.doAction == QLatin1String("NewReplyNotification")) self->_loadData();
  });

  // Both calls touch widgets from either column, so they have to come after the list, the stack
  // and the input bar have been built.
  _renderConversation();
  _renderInputState();
  // At the first frame, as the screen is shown.
  QTimer::singleShot(0, this, [this] { _loadData(); });
}

MessagePage::~MessagePage() = default;

QWidget *MessagePage::_buildGuide() {
  auto *card = new PqCard(QMargins(), QMargins(14, 14, 14, 14), this);
  card->setObjectName(QStringLiteral("upgradeGuide"));
  card->contentLayout()->setSpacing(6);
  auto *head = new QHBoxLayout;
  head->setSpacing(8);
  head->addWidget(new PqIconView(
      PqIconName::badge, 22, [] { return QColor(0xFFF5A623); }, card));
  head->addWidget(styledLabel(QStringLiteral("升级VIP可申请以下权益"), "titleMedium", card), 1);
  card->contentLayout()->addLayout(head);
  for (const char *point : {"申请延长账号使用期限", "申请增加股票和期货收藏数量",
                            "VIP3可免除收藏删除等待期", "申请开通更多高级功能"})
    card->addWidget(
        styledLabel(QStringLiteral("• ") + QString::fromUtf8(point), "bodyMedium", card));
  auto *note = styledLabel(QStringLiteral("具体权益以管理员为当前账户实际开通的配置为准。"),
                           "bodySmall", card);
  card->addWidget(note);
  return card;
}

// Builds the text field with a button and a spinner for each of the two actions;
// _renderInputState() later shows one of each pair. The constructor must call this before
// _renderInputState(), which uses these pointers without a check.
QWidget *MessagePage::_buildInputBar() {
  auto *bar = new QWidget(this);
  auto *v = new QVBoxLayout(bar);
  v->setContentsMargins(16, 10, 16, 12);
  v->setSpacing(8);
  _attachmentStrip = new QWidget(bar);
  _attachmentStrip->setObjectName(QStringLiteral("attachmentStrip"));
  _attachmentRow = new QHBoxLayout(_attachmentStrip);
  _attachmentRow->setContentsMargins(0, 0, 0, 0);
  _attachmentRow->setSpacing(8);
  v->addWidget(_attachmentStrip);

  auto *row = new QHBoxLayout;
  row->setSpacing(8);
  _pictureButton =
      roundButton(PqIconName::picture, QStringLiteral("添加图片（最多9张）"), false, bar);
  _pictureButton->setObjectName(QStringLiteral("pictureButton"));
  connect(_pictureButton, &QToolButton::clicked, this, [this] { _pickAndUpload(); });
  _pictureSpinner = new PqSpinner(24, bar);
  _pictureSpinner->setObjectName(QStringLiteral("pictureSpinner"));
  _input = new ChatInput([this] { _send(); }, bar);
  _sendButton = roundButton(PqIconName::send, QStringLiteral("发送"), true, bar);
  _sendButton->setObjectName(QStringLiteral("sendButton"));
  connect(_sendButton, &QToolButton::clicked, this, [this] { _send(); });
  _sendSpinner = new PqSpinner(24, bar);
  // Aligned to the bottom, the buttons stay level with the last line while the field grows to
  // three lines.
  row->addWidget(_pictureButton, 0, Qt::AlignBottom);
  row->addWidget(_pictureSpinner, 0, Qt::AlignBottom);
  row->addWidget(_input, 1, Qt::AlignBottom);
  row->addWidget(_sendButton, 0, Qt::AlignBottom);
  row->addWidget(_sendSpinner, 0, Qt::AlignBottom);
  v->addLayout(row);
  // Also hides the strip while nothing is attached, so that it takes up no height.
  _renderAttachments();
  return bar;
}

// The hint tells the user what sending will do: add to the current conversation if there is one,
// or open a new request. It rests on the same test of _questionsId as _send().
QString MessagePage::inputHint() const {
  return _questionsId ? QStringLiteral("输入追问内容...")
                      : QStringLiteral("请填写希望升级的VIP等级、收藏数量或需要开通的功能");
}

// Loads the list, then the detail of one conversation, and renders the result. Each run takes a
// new generation number and gives up after an await if a later run has started: if a push starts
// run 5 while run 4 waits, run 4 returns without touching anything, and run 5 clears _loading.
QCoro::Task<void> MessagePage::_loadData() {
  QPointer<MessagePage> self(this);
  const int generation = ++_loadGeneration;
  _loading = true;
  _errorText.clear();
  _renderConversation();
  try {
    auto listed = _api.getMyMessages();
    std::vector<MessageSummary> list = co_await listed;
    if (!self || generation != _loadGeneration) co_return;
    // Both stay unset when the list is empty, so storing them below also clears a conversation
    // shown earlier. With ids 9, 7 and 3 listed, a current id of 7 is kept, while a current id of
    // 5 falls back to 9.
    std::optional<std::int64_t> id;
    std::optional<MessageDetail> detail;
    if (!list.empty()) {
      // The conversation chosen stays shown while it exists; else the newest.
      id = list.front().questionsId;
      for (const auto &c : list)
        if (_questionsId && c.questionsId == *_questionsId) id = c.questionsId;
      auto loaded = _api.getMessageDetail(*id);
      detail = co_await loaded;
      if (!self || generation != _loadGeneration) co_return;
      // Reading the conversation is what marks its replies read.
      for (auto &c : list)
        if (c.questionsId == *id) c.newcount2 = 0;
    }
    // The members are replaced together, and only after both requests have succeeded. If either
    // fails, the previous list and detail remain in place.
    _conversations = std::move(list);
    _questionsId = id;
    _detail = std::move(detail);
  } catch (const std::exception &e) {
    // The failure of an outdated run must not put an error over the result of a newer one.
    if (!self || generation != _loadGeneration) co_return;
    _errorText = QStringLiteral("加载失败，请稍后重试");
  }
  _loading = false;
  _renderConversation();
  _renderInputState();
  // After the next frame, once the list has its height.
  QTimer::singleShot(0, this, [this] { _scrollToEnd(); });
}

// The id is stored first because _loadData() reads _questionsId to decide which conversation to
// fetch. Clicking the one already shown does nothing, unless a load is running; then it starts a
// new one.
void MessagePage::_chooseConversation(std::int64_t questionsId) {
  if (_questionsId && *_questionsId == questionsId && !_loading) return;
  _questionsId = questionsId;
  _loadData();
}

// Checks the states in a fixed order: loading, error, nothing to show, conversation. The list on
// the left is refreshed in all of them, which moves the highlight to a newly chosen row before its
// messages arrive.
void MessagePage::_renderConversation() {
  _list->setConversations(_conversations, _questionsId);
  _listEmpty->setVisible(_conversations.empty() && !_loading);
  if (_loading) {
    // A reload keeps what is shown; only a first load shows the spinner.
    if (!_detail && _conversationStack->currentWidget() != _scroll)
      _conversationStack->setCurrentWidget(_loadingView);
    return;
  }
  // Comes before the test of _detail, which may still hold the conversation from an earlier load.
  if (!_errorText.isEmpty()) {
    _conversationStack->setCurrentWidget(_errorView);
    return;
  }
  // A conversation without replies shows the same view as having no conversation.
  if (!_detail || _detail->replies.empty()) {
    _conversationStack->setCurrentWidget(_emptyView);
    return;
  }
  // The whole list of bubbles is built anew for each render, so pointers to earlier bubbles don't
  // stay valid.
  auto *messages = new QWidget;
  messages->setObjectName(QStringLiteral("messageList"));
  auto *v = new QVBoxLayout(messages);
  v->setContentsMargins(20, 16, 20, 16);
  v->setSpacing(10);
  QPointer<MessagePage> self(this);
  for (const MessageReply &reply : _detail->replies)
    v->addWidget(new ChatBubble(reply, *_pictures, [self](const QString &path) {
      if (self) self->_openPreview(path);
    }));
  v->addStretch(1);
  _scroll->setWidget(messages);  // deletes the previous list
  _messages = messages;
  _conversationStack->setCurrentWidget(_scroll);
}

// Reads the scroll bar's maximum as the end value, which is right only once the new bubbles have
// been laid out; that is why _loadData() calls this through a timer. The animation is a child of
// the scroll bar and deletes itself when it stops, so nobody has to keep it.
void MessagePage::_scrollToEnd() {
  if (_conversationStack->currentWidget() != _scroll) return;
  QScrollBar *bar = _scroll->verticalScrollBar();
  auto *animation = new QPropertyAnimation(bar, "value", bar);
  animation->setDuration(int(_options.scrollDuration.count()));
  animation->setEasingCurve(QEasingCurve::OutCubic);
  animation->setStartValue(bar->value());
  animation->setEndValue(bar->maximum());
  animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// Rebuilds the strip from _attached. Each remove button captures its index, which holds only for
// the list as it is now, so a change to _attached has to be followed by a call to this method.
void MessagePage::_renderAttachments() {
  while (QLayoutItem *item = _attachmentRow->takeAt(0)) {
    // Deletion is deferred because the call can come from the click of a remove button inside one
    // of these widgets.
    if (item->widget()) item->widget()->deleteLater();
    delete item;
  }
  QPointer<MessagePage> self(this);
  for (int i = 0; i < _attached.size(); ++i) {
    // A copy of the path is captured, so the preview doesn't depend on positions in the list.
    const QString path = _attached[i];
    _attachmentRow->addWidget(new Attachment(
        path, *_pictures,
        [self, i] {
          if (self) self->_removeAttachment(i);
        },
        [self, path] {
          if (self) self->_openPreview(path);
        },
        _attachmentStrip));
  }
  if (!_attached.isEmpty()) {
    // Shows how much of the limit is used, for example "3/9" for three pictures when kMaxPictures
    // is 9.
    auto *count = styledLabel(QStringLiteral("%1/%2").arg(_attached.size()).arg(kMaxPictures),
                              "bodySmall", _attachmentStrip);
    _attachmentRow->addWidget(count, 0, Qt::AlignBottom);
  }
  _attachmentRow->addStretch(1);
  _attachmentStrip->setVisible(!_attached.isEmpty());
}

// Turns _uploading, _sending and _questionsId into what the input bar shows. Nothing watches these
// members, so code that changes one of them has to call this afterwards.
void MessagePage::_renderInputState() {
  _pictureButton->setVisible(!_uploading);
  _pictureSpinner->setVisible(_uploading);
  _sendButton->setVisible(!_sending);
  _sendSpinner->setVisible(_sending);
  if (_input->placeholderText() != inputHint()) {
    _input->setPlaceholderText(inputHint());
    // Qt 6.4 repaints only when the placeholder appears or goes.
    _input->viewport()->update();
  }
}

void MessagePage::_removeAttachment(int index) {
  // An index outside the list is ignored.
  if (index < 0 || index >= _attached.size()) return;
  _attached.removeAt(index);
  _renderAttachments();
}

void MessagePage::_openPreview(const QString &path) {
  auto *dialog = new PicturePreviewDialog(path, *_pictures, this);
  dialog->open();
}

// Goes from the file dialog to attached pictures. _uploading is set only once there is something
// to upload, so cancelling the dialog never shows the spinner.
QCoro::Task<void> MessagePage::_pickAndUpload() {
  if (_uploading) co_return;
  if (_attached.size() >= kMaxPictures) {
    showToast(this, QStringLiteral("最多添加%1张图片").arg(kMaxPictures));
    co_return;
  }
  QPointer<MessagePage> self(this);
  logLine(QStringLiteral("[user_msg] pickImages started"));
  // A picker supplied in the options takes the place of the file dialog; both give the same kind
  // of task.
  auto picking = _options.pickImages ? _options.pickImages(this) : pickImages(this);
  std::vector<PickedImage> picked = co_await picking;
  if (!self) co_return;
  logLine(QStringLiteral("[user_msg] pickImages returned %1 image(s)").arg(picked.size()));
  if (picked.empty()) co_return;
  // One message carries at most nine pictures.
  const auto room = std::size_t(kMaxPictures - _attached.size());
  if (picked.size() > room) {
    showToast(this, QStringLiteral("最多添加%1张图片，已选前%2张").arg(kMaxPictures).arg(room));
    picked.resize(room);
  }

  _uploading = true;
  _renderInputState();
  try {
    // Uploads run one after another, which keeps the pictures in the order they were picked and
    // lets each thumbnail appear as soon as its own upload is done.
    for (std::size_t i = 0; i < picked.size(); ++i) {
      const PickedImage &image = picked[i];
      logLine(QStringLiteral("[user_msg] uploading[%1]: %2, %3 bytes")
                  .arg(i)
                  .arg(image.name)
                  .arg(image.bytes.size()));
      auto uploading = _uploader->uploadImageToOss(image.bytes, image.name);
      const QString path = co_await uploading;
      if (!self) co_return;
      logLine(QStringLiteral("[user_msg] upload[%1] result: %2").arg(i).arg(path));
      // An empty path means there is nothing to attach for this picture; the loop goes on with the
      // next one.
      if (path.isEmpty()) continue;
      // The thumbnail comes from the bytes in hand, not a download.
      _pictures->remember(_pictures->addressOf(path), QImage::fromData(image.bytes));
      _attached << path;
      _renderAttachments();
    }
  } catch (const std::exception &e) {
    // The exception may arrive after the page has been destroyed, so the check is needed here too.
    // Pictures uploaded before the failure stay attached; those after it are not tried.
    if (!self) co_return;
    const QString text = pq::errorText(e);
    logLine(QStringLiteral("[user_msg] upload error: ") + text);
    showToast(this, QStringLiteral("上传失败: ") + stripExceptionPrefix(text));
  }
  // Reached after success and after failure alike, so the picture button comes back either way.
  _uploading = false;
  _renderInputState();
}

// Sends the trimmed text with the attached pictures. Text is required: pictures alone lead to the
// toast, and so does a text of nothing but spaces. Because _sending is set before the first await,
// pressing Enter again during a request has no effect, although the field stays editable.
QCoro::Task<void> MessagePage::_send() {
  if (_sending) co_return;
  const QString text = _input->toPlainText().trimmed();
  if (text.isEmpty()) {
    showToast(this, QStringLiteral("请输入内容"));
    co_return;
  }
  QPointer<MessagePage> self(this);
  _sending = true;
  _renderInputState();
  // The request gets its own copy, because _attached can change while it is on its way.
  const QStringList pictures = _attached;
  bool sent = false;
  try {
    // Without a current conversation the text opens a new request; otherwise it is added as a
    // reply to the one chosen.
    if (!_questionsId) {
      auto sending = _api.sendMessage(text, pictures);
      co_await sending;
    } else {
      auto sending = _api.sendReply(*_questionsId, text, pictures);
      co_await sending;
    }
    sent = true;
  } catch (const std::exception &) {
    // The request facade has logged the detail.
  }
  if (!self) co_return;
  _sending = false;
  _renderInputState();
  // The text and the attachments are left in place after a failure, so the user can send them
  // again without retyping or uploading.
  if (!sent) {
    showToast(this, QStringLiteral("发送失败，请稍后重试"));
    co_return;
  }
  _input->clear();
  _attached.clear();
  _renderAttachments();
  showToast(this, QStringLiteral("发送成功"));
  // The sent message is not added locally; the reload fetches it. After a first request the reload
  // also sets _questionsId, which turns the next message into a reply and changes the hint.
  _loadData();
}

}  // namespace pq
