#include "ui/home/index_page.h"

#include "core/process_clock.h"
#include "data/api/api_service.h"
#include "data/broadcast/market_broadcast_notice_notifier.h"
#include "data/search/code_index.h"
#include "data/session/user_notifier.h"
#include "data/socket/socket_client.h"
#include "data/watchlist/watchlist_notifier.h"
#include "ui/app/app_registry.h"
#include "ui/home/home_menu.h"
#include "ui/home/home_rules.h"
#include "ui/home/index_strip.h"
#include "ui/home/profile_card.h"
#include "ui/home/stock_tile.h"
#include "ui/home/watchlist_view.h"
#include "ui/theme/app_brand.h"
#include "ui/theme/client_theme_controller.h"
#include "ui/theme/pq_palette.h"
#include "ui/widgets/code_finder.h"
#include "ui/widgets/market_broadcast_alert_card.h"
#include "ui/widgets/pq_app_bar.h"
#include "ui/widgets/pq_icons.h"
#include "wire/log.h"

#include <QHideEvent>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace pq {
namespace {

constexpr int kDot = 8;
constexpr int kAddButton = 56;

// The control channel's state at a glance: green while connected, red not.
class ConnectionDot : public QWidget {
 public:
  explicit ConnectionDot(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("connectionDot"));
    setFixedSize(kDot + 16, kDot + 16);
  }
  bool connected() const { return _connected; }
  void setConnected(bool on) {
    _connected = on;
    setToolTip(on ? QStringLiteral("已连接") : QStringLiteral("未连接"));
    update();
  }

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(_connected ? QColor::fromRgba(0xFF00C853) : QColor::fromRgba(0xFFEF4444));
    p.drawEllipse(QRectF((width() - kDot) / 2.0, (height() - kDot) / 2.0, kDot, kDot));
  }

 private:
  bool _connected = false;
};

}  // namespace

IndexPage::IndexPage(AppRegistry &registry, Options options, QWidget *parent)
    : QWidget(parent),
      _registry(registry),
      _options(std::move(options)),
      _bar(new PqAppBar(appBrandName, this)),
      _profile(new ProfileCard),
      _indexStrip(new IndexStrip(this)),
      _list(new WatchlistView(_profile, this)),
      _addButton(new QToolButton(this)) {
  setObjectName(QStringLiteral("indexPage"));
  setWindowTitle(screenTitle);
  _buildAppBar();

  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(_bar);
  column->addWidget(_indexStrip);
  column->addWidget(_list, 1);

  connect(_profile, &ProfileCard::accountSettingsRequested, this, &IndexPage::_openAccountSettings);
  connect(_profile, &ProfileCard::upgradeRequested, this, &IndexPage::_openUpgradePage);
  connect(_profile, &ProfileCard::broadcastRequested, this, &IndexPage::_openBroadcasts);
  connect(_profile, &ProfileCard::rankingRequested, this, &IndexPage::_openRanking);
  connect(_list, &WatchlistView::tileTapped, this, &IndexPage::_openStock);
  connect(_indexStrip, &IndexStrip::indexTapped, this, &IndexPage::_openIndex);
  // The strip's cards in the list's column, whether its scroll bar shows or not.
  _list->viewport()->installEventFilter(this);
  connect(_list, &WatchlistView::editToggled, this, [this] {
    _editMode = !_editMode;
    _list->setEditMode(_editMode);
  });
  connect(_list, &WatchlistView::pinRequested, this,
          [this](const QString &code) { _pinFlow(code); });
  connect(_list, &WatchlistView::deleteRequested, this,
          [this](const QString &code) { _deleteFlow(code); });
  connect(_list, &WatchlistView::reorderRequested, this,
          [this](int from, int to) { _reorderFlow(from, to); });

  _addButton->setObjectName(QStringLiteral("watchlistAdd"));
  _addButton->setToolTip(QStringLiteral("添加股票或期货"));
  _addButton->setCursor(Qt::PointingHandCursor);
  _addButton->setFixedSize(kAddButton, kAddButton);
  _addButton->setIconSize(QSize(28, 28));
  _addButton->setIcon(pqIcon(PqIconName::add, Qt::white));
  _addButton->setStyleSheet(
      QStringLiteral("QToolButton { border: none; border-radius: 28px; background: #2196F3; }"
                     "QToolButton:hover { background: #42A5F5; }"));
  connect(_addButton, &QToolButton::clicked, this, &IndexPage::_openSearch);
  _addButton->raise();

  // Everything the screen shows follows the session, the list, the
  // connection, the broadcast notices and the theme.
  connect(&_registry.user(), &UserNotifier::stateChanged, this, [this] {
    _renderProfile();
    _renderAppBar();
  });
  _watchlistListener = _registry.watchlistProvider().addListener(
      [this](const WatchlistState &) { _renderWatchlist(); });
  _noticeListener = _registry.marketBroadcastNotice().addListener(
      [this](const MarketBroadcastNoticeState &) { _renderProfile(); });
  _connectionListener = _registry.socketConnection().addListener(
      [this](const SocketConnectionState &s) { _onConnectionChanged(s); });
  _themeListener = _registry.themeController().addListener([this] { _renderAppBar(); });
  _pushListener = _registry.socketClient().onPush(
      [this](const NetSocketMessage &message) { _onPush(message); });
  _loggedIn = _registry.socketConnection().state().loggedIn;

  _finder =
      CodeFinder::install(this, StockSearchSource::fromApi(_registry.api()), _registry.codeIndex());

  _pollTimer.setSingleShot(true);
  connect(&_pollTimer, &QTimer::timeout, this, [this] { _poll(); });
  _overlayTimer.setSingleShot(true);
  connect(&_overlayTimer, &QTimer::timeout, this, &IndexPage::_dismissMarketBroadcastOverlay);

  _renderAppBar();
  _renderProfile();
  _renderWatchlist();
}

IndexPage::~IndexPage() {
  _pollTimer.stop();
  _overlayTimer.stop();
  // The card may be our own child and go with us: its "destroyed" must not
  // reach members already gone by then.
  if (_overlayCard) _overlayCard->disconnect(this);
  _dismissMarketBroadcastOverlay();
  _pushListener.remove();
  _unsubscribeAllFuturesListQuotes();
}

void IndexPage::_buildAppBar() {
  _bar->backButton()->hide();
  _bar->titleLabel()->setObjectName(QStringLiteral("homeTitle"));
  _dot = new ConnectionDot(_bar);
  _bar->addTrailingWidget(_dot);
  _themeButton = barIconButton(QString(), _bar, QStringLiteral("homeTheme"));
  connect(_themeButton, &QToolButton::clicked, this,
          [this] { _registry.themeController().toggle(); });
  _bar->addTrailingWidget(_themeButton);
  _refreshButton = barIconButton(QStringLiteral("刷新"), _bar, QStringLiteral("homeRefresh"));
  connect(_refreshButton, &QToolButton::clicked, this, [this] { _refresh(true); });
  _bar->addTrailingWidget(_refreshButton);
  _alertButton = barIconButton(QStringLiteral("价格预警"), _bar, QStringLiteral("homeAlerts"));
  connect(_alertButton, &QToolButton::clicked, this, [this] { _showAlertDialog(); });
  _bar->addTrailingWidget(_alertButton);
  _alertBadge = new QLabel(_alertButton);
  _alertBadge->setObjectName(QStringLiteral("alertBadge"));
  _alertBadge->setAlignment(Qt::AlignCenter);
  _alertBadge->setAttribute(Qt::WA_TransparentForMouseEvents);
  _alertBadge->setStyleSheet(QStringLiteral(
      "QLabel { background: #EF4444; color: white; border-radius: 8px; font-size: 10px;"
      " font-weight: 700; padding: 0 4px; }"));
  _alertBadge->hide();
  _menuButton = barIconButton(QStringLiteral("菜单"), _bar, QStringLiteral("homeMenuButton"));
  _menu = new HomeMenu(this);
  connect(_menu, &HomeMenu::chosen, this, &IndexPage::_onMenu);
  // Opened below the button with their right edges aligned, so it stays
  // inside the window at its right edge.
  connect(_menuButton, &QToolButton::clicked, this, [this] {
    _menu->restyle();
    const QSize size = _menu->sizeHint();
    _menu->popup(_menuButton->mapToGlobal(
        QPoint(_menuButton->width() - size.width(), _menuButton->height())));
  });
  _bar->addTrailingWidget(_menuButton);
}

void IndexPage::_renderAppBar() {
  const bool light = _registry.themeController().isLight();
  const QColor ink = PqColors::textPrimary();
  _themeButton->setIcon(pqIcon(light ? PqIconName::darkMode : PqIconName::lightMode, ink));
  _themeButton->setToolTip(light ? QStringLiteral("切换黑色主题") : QStringLiteral("切换白色主题"));
  _refreshButton->setIcon(pqIcon(PqIconName::refresh, ink));
  _alertButton->setIcon(pqIcon(PqIconName::bell, ink));
  _menuButton->setIcon(pqIcon(PqIconName::more, ink));
  static_cast<ConnectionDot *>(_dot)->setConnected(_registry.socketConnection().state().connected);
  const auto &user = _user();
  _menu->setRankingShown(user && user->yaoqin == 1);
  _menu->setNewReply(_newReply);
}

void IndexPage::_renderProfile() {
  const auto &user = _user();
  _profile->setVisible(user.has_value());
  if (user) {
    ProfileCardState s;
    s.user = *user;
    s.inviteCode = _registry.user().state().inviteCode();
    s.newReply = _newReply;
    s.unreadBroadcast = _registry.marketBroadcastNotice().state().hasUnread;
    _profile->setState(s);
  }
  _list->relayout();
}

void IndexPage::_renderWatchlist() {
  const auto &stocks = _registry.watchlistProvider().state().stocks;
  _list->setStocks(stocks);
  // The watchlist's names teach the code finder.
  std::vector<CodeIndexEntry> known;
  known.reserve(stocks.size());
  for (const auto &s : stocks)
    if (!s.name.isEmpty()) known.push_back(CodeIndexEntry::of(s.code, s.name));
  _registry.codeIndex().add(known);
}

void IndexPage::_setNewReply(bool on) {
  if (_newReply == on) return;
  _newReply = on;
  _renderProfile();
  _menu->setNewReply(on);
}

void IndexPage::_setTriggeredAlertCount(int count) {
  if (_triggeredAlertCount == count) return;
  _triggeredAlertCount = count;
  _alertBadge->setText(QString::number(count));
  _alertBadge->setVisible(count > 0);
  _alertBadge->adjustSize();
  const int w = qMax(16, _alertBadge->width());
  _alertBadge->setGeometry(_alertButton->width() - w, 0, w, 16);
}

void IndexPage::_placeAddButton() {
  _addButton->move(width() - kAddButton - 24, height() - kAddButton - 24);
  _addButton->raise();
}

void IndexPage::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  _placeAddButton();
}

void IndexPage::hideEvent(QHideEvent *event) {
  QWidget::hideEvent(event);
  // Another screen over this one: the prompt belongs to the home screen.
  // A minimised window hides it only for the moment.
  if (!event->spontaneous()) _dismissMarketBroadcastOverlay();
}

void IndexPage::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  _placeAddButton();
  if (_started) return;
  _started = true;
  // After the first frame, as the screen comes up.
  QTimer::singleShot(0, this, &IndexPage::_start);
}

void IndexPage::paintEvent(QPaintEvent *) {
  QPainter(this).fillRect(rect(), PqColors::bgDark());
  if (!_painted) {
    _painted = true;
    logLine(QStringLiteral("[index] first frame at %1 ms, cpu %2 ms")
                .arg(msSinceProcessStart())
                .arg(cpuMsSinceProcessStart()));
  }
}

std::int64_t IndexPage::_now() const {
  return _options.now ? _options.now() : QDateTime::currentMSecsSinceEpoch();
}

const std::optional<UserInfo> &IndexPage::_user() const {
  return _registry.user().state().userInfo();
}

std::int64_t IndexPage::_personId() const {
  const auto &user = _user();
  return user && user->personId ? *user->personId : 0;
}

bool IndexPage::_expired() const {
  return home::isExpired(_user());
}

}  // namespace pq
