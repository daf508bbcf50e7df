#include "ui/market/market_broadcast_page.h"

#include "data/api/api_service.h"
#include "data/broadcast/market_broadcast_notice_notifier.h"
#include "data/session/user_notifier.h"
#include "ui/app/app_registry.h"
#include "ui/market/full_screen_image_viewer.h"
#include "ui/market/timeline_card.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/pq_palette.h"
#include "ui/widgets/page_load_trigger.h"
#include "ui/widgets/page_screenshot.h"
#include "ui/widgets/pq_app_bar.h"
#include "ui/widgets/pq_empty_state.h"
#include "ui/widgets/pq_icons.h"
#include "ui/widgets/pq_scroll_area.h"
#include "ui/widgets/pq_spinner.h"
#include "ui/widgets/session_bound.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace pq {
namespace {

constexpr int kMaxContentWidth = 760;
const QString kLoadFailed = QStringLiteral("加载失败，请稍后重试");

QPushButton *retryButtonIn(QWidget *parent) {
  auto *retry = new QPushButton(QStringLiteral("重试"), parent);
  retry->setProperty("pqRole", "text");
  retry->setCursor(Qt::PointingHandCursor);
  return retry;
}

}  // namespace

MarketBroadcastPage::MarketBroadcastPage(ApiService &api, MarketBroadcastNoticeNotifier &notice,
                                         UserNotifier &user, PictureLoader &pictures,
                                         QWidget *window)
    : PqOverlayPage(window),
      _api(api),
      _notice(notice),
      _user(user),
      _pictures(pictures),
      _bar(new PqAppBar(title, this)),
      _errorBanner(new QWidget(this)),
      _errorBannerText(new QLabel(kLoadFailed, _errorBanner)),
      _errorBannerRetry(retryButtonIn(_errorBanner)),
      _states(new QStackedWidget(this)),
      _errorView(new QWidget),
      _retry(retryButtonIn(_errorView)),
      _empty(new PqEmptyState(QStringLiteral("暂无播报信息"),
                              pqIcon(PqIconName::megaphone, PqColors::textMuted()))),
      _scroll(makeTransparentScrollArea(nullptr)),
      _timeline(nullptr),
      _timelineLayout(nullptr),
      _brand(nullptr) {
  setObjectName(QStringLiteral("marketBroadcastPage"));
  setWindowTitle(title);
  _bar->setLeading(PqIconName::close, QStringLiteral("关闭"), [this] { close(); });
  _screenshot = _bar->addAction(PqIconName::camera, QStringLiteral("保存截图"));
  connect(_screenshot, &QToolButton::clicked, this, [this] { saveScreenshot(); });

  // A failed reload over a list already shown: said above the list, which
  // stays.
  _errorBanner->setObjectName(QStringLiteral("broadcastErrorBanner"));
  auto *banner = new QHBoxLayout(_errorBanner);
  banner->setContentsMargins(16, 4, 16, 4);
  _errorBannerText->setProperty(kTextStyleProperty, "bodyMedium");
  _errorBannerText->setStyleSheet(QStringLiteral("color: %1;").arg(PqColors::error().name()));
  banner->addStretch(1);
  banner->addWidget(_errorBannerText);
  banner->addWidget(_errorBannerRetry);
  banner->addStretch(1);
  _errorBanner->hide();
  connect(_errorBannerRetry, &QPushButton::clicked, this, [this] { load(); });

  auto *spinnerBox = new QWidget;
  auto *spinnerLayout = new QVBoxLayout(spinnerBox);
  spinnerLayout->addWidget(new PqSpinner(32, spinnerBox), 0, Qt::AlignCenter);

  auto *errorLayout = new QVBoxLayout(_errorView);
  auto *errorText = new QLabel(kLoadFailed, _errorView);
  errorText->setObjectName(QStringLiteral("broadcastError"));
  errorText->setProperty(kTextStyleProperty, "bodyMedium");
  connect(_retry, &QPushButton::clicked, this, [this] { load(); });
  errorLayout->addStretch(1);
  errorLayout->addWidget(errorText, 0, Qt::AlignHCenter);
  errorLayout->addWidget(_retry, 0, Qt::AlignHCenter);
  errorLayout->addStretch(1);

  _states->addWidget(spinnerBox);
  _states->addWidget(_errorView);
  _states->addWidget(_empty);
  _states->addWidget(_scroll);

  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  outer->addWidget(_bar);
  outer->addWidget(_errorBanner);
  outer->addWidget(_states, 1);
  _rebuildTimeline();
  _loading = true;
  _showState();
  new PageLoadTrigger(this, [this] { load(); });
}

MarketBroadcastPage *MarketBroadcastPage::show(QWidget *context) {
  AppRegistry *registry = AppRegistry::current();
  if (!registry || !context) return nullptr;
  QWidget *window = context->window();
  // One broadcast screen over a window: asking again brings it forward.
  for (auto *open : window->findChildren<MarketBroadcastPage *>(Qt::FindDirectChildrenOnly))
    if (open->isVisible()) {
      open->raise();
      open->setFocus();
      return open;
    }
  auto *page = new MarketBroadcastPage(registry->api(), registry->marketBroadcastNotice(),
                                       registry->user(), registry->pictures(), window);
  closeWhenSignedOut(page, registry->user());
  page->open();
  return page;
}

QPushButton *MarketBroadcastPage::retryButton() const {
  return _errorBanner->isVisibleTo(const_cast<MarketBroadcastPage *>(this)) ? _errorBannerRetry
                                                                            : _retry;
}

QWidget *MarketBroadcastPage::body() const {
  return _states->currentWidget() == _scroll ? _timeline : _states->currentWidget();
}

FullScreenImageViewer *MarketBroadcastPage::viewer() const {
  return _viewer;
}

void MarketBroadcastPage::_showState() {
  if (!_loaded) {
    _states->setCurrentIndex(_loading ? 0 : 1);
  } else {
    _states->setCurrentIndex(_items.empty() ? 2 : 3);
  }
  _errorBanner->setVisible(_loaded && !_error.isEmpty() && !_loading);
  _screenshot->setEnabled(!_loading || _loaded);
}

QCoro::Task<void> MarketBroadcastPage::load() {
  QPointer<MarketBroadcastPage> self(this);
  const int generation = ++_generation;
  _loading = true;
  _error.clear();
  _showState();
  std::optional<std::vector<MarketBroadcastItem>> items;
  try {
    auto loading = _api.getMarketBroadcastChecked();
    items = co_await loading;
  } catch (const std::exception &) {
    // Logged by the request facade; what is shown stays.
  }
  if (!self || generation != _generation) co_return;
  _loading = false;
  if (!items) {
    _error = kLoadFailed;
    _showState();
    co_return;
  }
  _items = std::move(*items);
  _loaded = true;
  _rebuildTimeline();
  _showState();
  const auto &info = _user.state().userInfo();
  const std::int64_t personId = info ? info->personId.value_or(0) : 0;
  auto marking = _notice.markRead(personId, _items);
  co_await marking;
}

void MarketBroadcastPage::_rebuildTimeline() {
  auto *fresh = new QWidget;
  fresh->setObjectName(QStringLiteral("broadcastTimeline"));
  fresh->setAutoFillBackground(false);
  _cards.clear();

  QVBoxLayout *col = addCentredColumn(fresh, kMaxContentWidth, QMargins(16, 16, 16, 24));
  QWidget *column = col->parentWidget();

  for (std::size_t i = 0; i < _items.size(); ++i) {
    const MarketBroadcastItem &item = _items[i];
    QPointer<MarketBroadcastPage> self(this);
    const QStringList addresses = item.imageUrls;
    auto *card = new TimelineCard(
        item, i + 1 == _items.size(), _api, _pictures,
        [self, addresses](int index) {
          if (self) self->openPictures(addresses, index);
        },
        column);
    card->setConnectedAbove(i > 0);
    col->addWidget(card);
    _cards << card;
  }

  // The brand line that a shared picture carries.
  auto *brandRow = new QHBoxLayout;
  brandRow->setSpacing(6);
  brandRow->addStretch(1);
  auto *icon = new QLabel(column);
  icon->setPixmap(pqIconPixmap(PqIconName::chart, 18, PqColors::accent(), devicePixelRatioF()));
  icon->setFixedSize(18, 18);
  brandRow->addWidget(icon);
  _brand = new QLabel(brandText, column);
  _brand->setObjectName(QStringLiteral("broadcastBrand"));
  _brand->setProperty(kTextStyleProperty, "bodySmall");
  brandRow->addWidget(_brand);
  brandRow->addStretch(1);
  col->addSpacing(20);
  col->addLayout(brandRow);
  col->addStretch(1);

  _scroll->setWidget(fresh);  // deletes the previous timeline
  _timeline = fresh;
  _timelineLayout = col;
}

void MarketBroadcastPage::openPictures(const QStringList &addresses, int index) {
  if (addresses.isEmpty()) return;
  if (_viewer) _viewer->close();
  // Over the same window, above this screen.
  _viewer = new FullScreenImageViewer(addresses, index, _pictures, parentWidget());
  closeWhenSignedOut(_viewer, _user);
  connect(this, &PqOverlayPage::closed, _viewer, &QWidget::close);
  _viewer->open();
}

QCoro::Task<void> MarketBroadcastPage::saveScreenshot() {
  QPointer<MarketBroadcastPage> self(this);
  auto parts = [self] { return self ? QList<QWidget *>{self->body()} : QList<QWidget *>{}; };
  // Built outside the co_await: g++ 12 may destroy its temporaries twice.
  auto saving = pq::saveScreenshot(this, parts, QStringLiteral("market_broadcast_"));
  co_await saving;
}

}  // namespace pq
