/*
 * Shows the AI analysis of one stock in one of four views, idle, loading, done or error, chosen by
 * a single state. Results arrive in two ways: today's cached one, asked for once at construction,
 * and pushes from the API's client, which also answer an analysis started here. Setting the state
 * rebuilds the body at once, so the result or error text must be stored first. A single-shot timer
 * turns a wait without an answer into an error. Callbacks and coroutines hold a guarded pointer,
 * since the page may be gone when they continue.
 */
#include "ui/ai/ai_page.h"

#include "data/api/api_service.h"
#include "data/socket/user_facing_error.h"
#include "data/store/code_forms.h"
#include "ui/ai/ai_price_level_view.h"
#include "ui/auth/auth_form_page.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/client_theme_controller.h"
#include "ui/theme/pq_palette.h"
#include "ui/widgets/pq_app_bar.h"
#include "ui/widgets/pq_card.h"
#include "ui/widgets/pq_icons.h"
#include "ui/widgets/pq_primary_button.h"
#include "ui/widgets/pq_spinner.h"
#include "ui/widgets/pq_toast.h"
#include "wire/log.h"
#include "wire/models/json_read.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace pq {
namespace {

constexpr int kContentMaxWidth = 760;

// A small rounded label in `color` on a 15% tint of it.
class Chip : public QWidget {
 public:
  Chip(const QString &text, QColor color, QWidget *parent)
      : QWidget(parent), _text(text), _color(std::move(color)) {
    QFont f = font();
    f.setPixelSize(qRound(12 * kFontScale));
    f.setWeight(QFont::DemiBold);
    setFont(f);
    const QFontMetrics m(f);
    // Leaves 8 px left and right and 3 px above and below: a text 40 px wide in a font 16 px high
    // gives a chip of 56 by 22. The size is set only here, which suffices because text and font
    // stay as they are.
    setFixedSize(m.horizontalAdvance(_text) + 16, m.height() + 6);
  }

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The alpha is set on a copy, so the text below is still drawn in the full colour.
    QColor tint = _color;
    tint.setAlphaF(0.15);
    p.setPen(Qt::NoPen);
    p.setBrush(tint);
    p.drawRoundedRect(rect(), 6, 6);
    p.setPen(_color);
    p.drawText(rect(), Qt::AlignCenter, _text);
  }

 private:
  QString _text;
  QColor _color;
};

QLabel *styledLabel(const QString &text, const char *style, QWidget *parent,
                    Qt::Alignment align = Qt::AlignLeft) {
  auto *l = new QLabel(text, parent);
  l->setProperty(kTextStyleProperty, style);
  l->setAlignment(align);
  l->setWordWrap(true);
  return l;
}

QLabel *colouredLabel(const QString &text, const QColor &color, int px, int weight, QWidget *parent,
                      Qt::Alignment align = Qt::AlignLeft) {
  auto *l = new QLabel(text, parent);
  l->setAlignment(align);
  l->setWordWrap(true);
  // The colour is fixed in the style sheet and does not follow a theme change; the page's theme
  // listener rebuilds the view, and this label with it. name() gives #rrggbb, so any alpha is
  // dropped.
  l->setStyleSheet(QStringLiteral("color: %1; font-size: %2px; font-weight: %3;")
                       .arg(color.name())
                       .arg(px)
                       .arg(weight));
  return l;
}

// A centred column: icon, texts and an optional button.
QWidget *centredColumn(QWidget *parent, std::initializer_list<QWidget *> items) {
  auto *w = new QWidget(parent);
  auto *v = new QVBoxLayout(w);
  v->setSpacing(14);
  // Equal stretches here and after the items keep the group in the middle of the height.
  v->addStretch(1);
  for (QWidget *item : items) {
    item->setParent(w);
    // Texts take the full width (centred in it), so a long one wraps to the
    // height it needs; icons and buttons keep their own size.
    if (qobject_cast<QLabel *>(item))
      v->addWidget(item);
    else
      v->addWidget(item, 0, Qt::AlignHCenter);
  }
  v->addStretch(1);
  return w;
}

PqPrimaryButton *actionButton(const QString &text, PqIconName icon, std::function<void()> onPress) {
  auto *b = new PqPrimaryButton(text, std::move(onPress));
  b->setIcon(pqIcon(icon, Qt::white));
  b->setFixedWidth(200);
  return b;
}

}  // namespace

AiPage::AiPage(ApiService &api, QString code, QString name, AiPageOptions options, QWidget *parent)
    : QWidget(parent),
      _api(api),
      _stockCode(code.trimmed()),
      _stockName(name.trimmed()),
      _options(options),
      _bar(new PqAppBar(QString(), this)) {
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  outer->addWidget(_bar);
  _body = new QVBoxLayout;
  _body->setContentsMargins(0, 0, 0, 0);
  outer->addLayout(_body, 1);
  _bar->setTitle(title());
  setWindowTitle(title());

  _resultTimer.setSingleShot(true);
  connect(&_resultTimer, &QTimer::timeout, this, [this] {
    // Only a page that is still waiting may fail, so a late timeout cannot replace a result.
    if (_state != AiState::loading) return;
    logLine(QStringLiteral("[ai] no result within %1 s for %2")
                .arg(_options.resultTimeout.count() / 1000)
                .arg(ensureServerCode(_stockCode)));
    _errorText = QStringLiteral("AI分析超时，请稍后重试");
    _setState(AiState::error);
  });

  // Both listeners are in place before the cache is asked, so a push that arrives during that
  // request is heard and takes precedence.
  QPointer<AiPage> self(this);
  _aiListener = _api.client().onAIResult([self](const boost::json::object &data) {
    if (self) self->_onAIResult(data);
  });
  _themeListener = ClientThemeController::instance().addListener([self] {
    if (self) self->_render();
  });
  // Must come before the cache request, which runs up to its first wait inside this call: the body
  // then has a view whatever happens next.
  _render();
  _loadCache();
}

AiPage::~AiPage() = default;

QString AiPage::title() const {
  // Without a name the code says which stock this is.
  const QString subject = _stockName.isEmpty() ? _stockCode : _stockName;
  // With code 600000 and no name the title is "AI分析 - 600000"; with neither, it is just "AI分析".
  return subject.isEmpty() ? QStringLiteral("AI分析") : QStringLiteral("AI分析 - ") + subject;
}

bool AiPage::_isThisStock(const QString &code) const {
  // The store's own forms: futures codes compare lower-cased, stocks with
  // their market prefix (sh000001 and sz000001 are different stocks).
  const auto key = [](const QString &c) {
    const QString store = normalizeCode(c);
    return store.startsWith(QLatin1String("qh:")) ? store : ensureServerCode(c).toLower();
  };
  // Both sides go through the same key, so a push may spell the code differently from the page and
  // still match.
  return key(code) == key(_stockCode);
}

QCoro::Task<void> AiPage::_loadCache() {
  QPointer<AiPage> self(this);
  auto cached = _api.fetchTodayAICache(ensureServerCode(_stockCode));
  const auto result = co_await cached;
  // The page is checked first, because no member may be touched after the wait if it is gone. A
  // missing result, or one carrying an error, leaves the current view alone: a failed cache lookup
  // is not shown to the user.
  if (!self || !result || result->contains("error")) co_return;
  // A push or a started analysis since then is newer than the cache.
  if (_state != AiState::idle) co_return;
  _result = *result;
  _setState(AiState::done);
}

QCoro::Task<void> AiPage::startAnalysis() {
  // A second call during a running analysis does nothing, so one wait has one request.
  if (_state == AiState::loading) co_return;
  QPointer<AiPage> self(this);
  _errorText.clear();
  _setState(AiState::loading);
  try {
    auto sent = _api.requestAIAnalysis(_stockCode);
    co_await sent;
    if (!self) co_return;
    // The result can be pushed before the request returns; the state has then moved on and there
    // is nothing left to time. The limit counts from here, not from the button press: with a
    // request of 3 s and a limit of 60 s the user may wait 63 s.
    if (_state == AiState::loading) _resultTimer.start(_options.resultTimeout);
  } catch (const std::exception &e) {
    if (!self) co_return;
    // A result pushed meanwhile stands.
    if (_state != AiState::loading) co_return;
    _errorText = stripExceptionPrefix(pq::errorText(e));
    _setState(AiState::error);
  }
}

void AiPage::_onAIResult(const boost::json::object &data) {
  const auto *code = data.if_contains("code");
  // Pushes without a text code or for another stock are dropped before the timer is touched, so
  // they cannot end this page's wait. A matching one is taken in every state, even if no analysis
  // was started here.
  if (!code || !code->is_string() || !_isThisStock(json::fromUtf8(code->get_string()))) return;
  _resultTimer.stop();
  // The presence of the key decides, whatever its value. An earlier result stays stored but is not
  // shown in the error state.
  if (const auto *error = data.if_contains("error")) {
    _errorText = json::valueToText(*error);
    _setState(AiState::error);
    return;
  }
  _result = data;
  _setState(AiState::done);
  showToast(this, QStringLiteral("AI分析完成"));
}

void AiPage::_setState(AiState state) {
  _state = state;
  _render();
}

void AiPage::_render() {
  if (_view) {
    _body->removeWidget(_view);
    // Deletion is deferred because the call may come from a button inside this very view, whose
    // click handler is still running.
    _view->deleteLater();
  }
  switch (_state) {
    case AiState::idle:
      _view = _idleView();
      break;
    case AiState::loading:
      _view = _loadingView();
      break;
    case AiState::done:
      // _doneView dereferences the result without a check of its own, so this test is what
      // protects it.
      _view = _result ? _doneView() : _idleView();
      break;
    case AiState::error:
      _view = _errorView();
      break;
  }
  _body->addWidget(_view);
}

QWidget *AiPage::_idleView() {
  auto *icon = new PqIconView(PqIconName::analysis, 80, [] { return PqColors::accent(); });
  auto *title = styledLabel(QStringLiteral("尚未分析"), "titleLarge", nullptr, Qt::AlignHCenter);
  auto *hint = styledLabel(QStringLiteral("点击下方按钮开始AI价格分析"), "bodyMedium", nullptr,
                           Qt::AlignHCenter);
  // The returned task is dropped; the coroutine carries on by itself and reports through the page
  // state.
  auto *start =
      actionButton(QStringLiteral("开始分析"), PqIconName::bolt, [this] { startAnalysis(); });
  start->setObjectName(QStringLiteral("aiStartButton"));
  auto *w = centredColumn(this, {icon, title, hint, start});
  w->setObjectName(QStringLiteral("aiIdleView"));
  return w;
}

QWidget *AiPage::_loadingView() {
  auto *spinner = new PqSpinner(44);
  auto *title =
      styledLabel(QStringLiteral("正在分析中..."), "titleMedium", nullptr, Qt::AlignHCenter);
  auto *hint = styledLabel(QStringLiteral("AI正在进行分析，请稍候"), "bodyMedium", nullptr,
                           Qt::AlignHCenter);
  auto *w = centredColumn(this, {spinner, title, hint});
  w->setObjectName(QStringLiteral("aiLoadingView"));
  return w;
}

QWidget *AiPage::_errorView() {
  auto *icon = new PqIconView(PqIconName::error, 64, [] { return PqColors::error(); });
  auto *title = colouredLabel(QStringLiteral("分析失败"), PqColors::error(),
                              qRound(18 * kFontScale), 600, nullptr, Qt::AlignHCenter);
  auto *message = styledLabel(_errorText, "bodyMedium", nullptr, Qt::AlignHCenter);
  message->setObjectName(QStringLiteral("aiErrorText"));
  message->setContentsMargins(48, 0, 48, 0);
  message->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto *retry =
      actionButton(QStringLiteral("重新分析"), PqIconName::refresh, [this] { startAnalysis(); });
  retry->setObjectName(QStringLiteral("aiRetryButton"));
  auto *w = centredColumn(this, {icon, title, message, retry});
  w->setObjectName(QStringLiteral("aiErrorView"));
  return w;
}

QWidget *AiPage::_doneView() {
  // Used only while the view is built; the labels keep their own text, so a later result does not
  // disturb them.
  const boost::json::object &r = *_result;
  auto *scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("aiDoneView"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  scroll->viewport()->setAutoFillBackground(false);

  auto *page = new QWidget;
  page->setAutoFillBackground(false);
  auto *centre = new QHBoxLayout(page);
  centre->setContentsMargins(24, 20, 24, 24);
  auto *column = new QWidget(page);
  // On wider pages the stretches on both sides share what is left: a page of 1000 px has 952
  // inside the margins, and the column takes 760 of them.
  column->setMaximumWidth(kContentMaxWidth);
  centre->addStretch(0);
  centre->addWidget(column, 1);
  centre->addStretch(0);
  auto *v = new QVBoxLayout(column);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(12);

  const QString date = json::text(r, "analysisDate");
  auto *head = new QHBoxLayout;
  if (!date.isEmpty()) {
    auto *dateLabel = styledLabel(date, "bodyMedium", column);
    dateLabel->setObjectName(QStringLiteral("aiDate"));
    head->addWidget(dateLabel);
  }
  // Pushes the chip to the right edge, with or without a date before it.
  head->addStretch(1);
  head->addWidget(new Chip(QStringLiteral("已生成"), PqColors::accent(), column));
  v->addLayout(head);

  // An empty summary leaves out the heading as well as the card.
  const QString summary = aiSummaryText(json::text(r, "summary"));
  if (!summary.isEmpty()) {
    v->addSpacing(4);
    v->addWidget(styledLabel(QStringLiteral("分析摘要"), "titleMedium", column));
    auto *card = new PqCard(column);
    auto *text = new QLabel(column);
    text->setObjectName(QStringLiteral("aiSummary"));
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text->setTextFormat(Qt::RichText);
    text->setProperty(kTextStyleProperty, "bodyLarge");
    // The label is rich text for the sake of the line height, so the summary is escaped first and
    // any markup in it appears as plain characters.
    text->setText(
        QStringLiteral("<div style=\"line-height: 160%;\">%1</div>").arg(summary.toHtmlEscaped()));
    card->addWidget(text);
    v->addWidget(card);
  }

  const auto *levels = json::optArray(r, "priceLevels");
  if (levels && !levels->empty()) {
    v->addSpacing(4);
    v->addWidget(styledLabel(QStringLiteral("关键价位"), "titleMedium", column));
    for (const auto &item : *levels) {
      // An entry that is not an object is skipped, and the remaining levels are still shown in the
      // order received.
      if (!item.is_object()) continue;
      const AiLevelView level = aiLevelView(item.get_object());
      auto *card = new PqCard(column);
      card->setObjectName(QStringLiteral("aiLevelCard"));
      card->contentLayout()->setSpacing(8);
      auto *row = new QHBoxLayout;
      row->setSpacing(10);
      row->addWidget(new Chip(level.typeLabel, level.color, card));
      auto *title = styledLabel(level.title, "titleMedium", card);
      row->addWidget(title, 1);
      card->contentLayout()->addLayout(row);
      auto *price =
          colouredLabel(level.priceText(), level.color, qRound(24 * kFontScale), 700, card);
      price->setObjectName(QStringLiteral("aiLevelPrice"));
      card->addWidget(price);
      if (!level.detail.isEmpty()) {
        auto *detail = styledLabel(level.detail, "bodyMedium", card);
        detail->setTextInteractionFlags(Qt::TextSelectableByMouse);
        card->addWidget(detail);
      }
      v->addWidget(card);
    }
  }
  // Takes up spare height, so a short result stays at the top instead of being spread over the
  // page.
  v->addStretch(1);
  // Hands the finished page, created without a parent, to the scroll area, which owns it from here
  // on.
  scroll->setWidget(page);
  return scroll;
}

}  // namespace pq
