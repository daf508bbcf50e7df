// The K-line screen's actions that open something: the AI analysis, the
// help, the broadcasts, the profile, the alert dialog, the screenshot, the
// neighbouring code of the watchlist; and the chart taking the keys back
// when what was opened closes.
#include "data/store/code_forms.h"
#include "data/watchlist/watchlist_notifier.h"
#include "ui/app/navigator.h"
#include "ui/app/route_location.h"
#include "ui/chart/kline_chart.h"
#include "ui/kline/kline_alert_panel.h"
#include "ui/kline/kline_detail_area.h"
#include "ui/kline/kline_help_sheet.h"
#include "ui/kline/kline_page.h"
#include "ui/kline/kline_stock_profile.h"
#include "ui/kline/kline_stock_switcher.h"
#include "ui/market/market_broadcast_page.h"
#include "ui/widgets/page_screenshot.h"
#include "ui/widgets/pq_toast.h"
#include "wire/log.h"

#include <QApplication>
#include <QDir>
#include <QImageWriter>
#include <QStandardPaths>
#include <QTimer>

#include <vector>

namespace pq {

void KLinePage::_openAiAnalysis() {
  navigatePush(
      aiLocation(_code, displayName().isEmpty() ? _routeName.value_or(QString()) : displayName()));
}

void KLinePage::_openHelp() {
  _watchSheet(KLineHelpSheet::show(this));
}

void KLinePage::_openBroadcasts() {
  _watchSheet(MarketBroadcastPage::show(this));
}

void KLinePage::_showStockProfile() {
  if (_isFutures || isIndexCode(_code) || !_deps.client) return;
  QPointer<KLinePage> self(this);
  const auto opened = [self](QDialog *dialog) {
    if (self) self->_watchSheet(dialog);
  };
  [](QPointer<KLinePage> self, std::optional<boost::json::object> profile, StockProfileFetch fetch,
     QString code, QString name, std::function<void(QDialog *)> opened) -> QCoro::Task<void> {
    auto showing =
        showStockProfile(self, std::move(profile), std::move(fetch), code, name, std::move(opened));
    auto shown = co_await showing;
    if (self && shown && !self->_profile) self->_setProfile(std::move(shown));
  }(self, _profile, stockProfileFetch(*_deps.client), _code, displayName(), opened);
}

void KLinePage::_showAlertPanel() {
  QPointer<KLinePage> self(this);
  _watchSheet(showAlertPanel(this, _code, _routeName.value_or(QString()), _dayPrice, [self] {
    if (!self) return;
    self->_loadAlertsForStock();
    self->_syncControls();
  }));
}

void KLinePage::_openNeighbourStock(int step) {
  if (!_deps.watchlist) return;
  if (const auto code = watchlistNeighbour(_deps.watchlist->state().stocks, _code, step))
    _switchStock(*code);
}

void KLinePage::_watchSheet(QWidget *sheet) {
  if (!sheet) return;
  // Its Hide: a dialog or sheet closes by hiding, before it is deleted.
  _sheets.push_back(sheet);
  sheet->installEventFilter(this);
}

void KLinePage::_sheetHidden(QObject *sheet) {
  const bool watched = std::erase_if(_sheets, [sheet](const auto &s) { return s == sheet; }) > 0;
  std::erase_if(_sheets, [](const auto &s) { return !s; });
  // Once the window that held the keys has gone.
  if (watched) QTimer::singleShot(0, this, [this] { _returnFocusToChart(); });
}

void KLinePage::_returnFocusToChart() {
  if (_disposed || !isVisible()) return;
  // One sheet closed over another: the keys stay with the one still open.
  if (QWidget *modal = QApplication::activeModalWidget(); modal && modal->isVisible()) return;
  const KLineChartSlot &last = _slot(_focusedChart);
  QWidget *chart = _shownView(_isShown(last) && last.chart ? last : _slot(KLineChartRole::main));
  if (!chart) return;
  // Without a window manager nobody gives the window the keys back.
  if (QWidget *win = window(); !win->isActiveWindow()) win->activateWindow();
  chart->setFocus(Qt::OtherFocusReason);
}

QCoro::Task<void> KLinePage::_fetchStockProfileSummary() {
  if (_isFutures || isIndexCode(_code) || !_deps.client) co_return;
  QPointer<KLinePage> self(this);
  const QString code = _code;
  auto loading = fetchStockProfileSummary(stockProfileFetch(*_deps.client), code);
  auto profile = co_await loading;
  if (!self || _disposed || !profile || _code != code) co_return;
  _setProfile(std::move(profile));
}

void KLinePage::_setProfile(std::optional<boost::json::object> profile) {
  _profile = std::move(profile);
  _profileName = _profile ? stockProfileText(*_profile, "name") : QString();
  _detailArea->profileStrip()->setProfile(_profile);
  _syncProfileShown();
  _updateTitle();
  _fitDetailArea();
}

void KLinePage::_syncProfileShown() {
  _detailArea->setProfileShown(!_isFutures && _profile &&
                               !StockProfileSummary::fromProfile(*_profile).isEmpty());
}

QString KLinePage::_screenshotFileName() const {
  // Colons of futures codes are not allowed in file names everywhere.
  QString code = ensureServerCode(_code);
  code.replace(QLatin1Char(':'), QLatin1Char('-'));
  return code + QLatin1Char('_') + currentPeriod() + QLatin1Char('_') +
         _now().toLocalTime().toString(QStringLiteral("yyyyMMdd-HHmm")) + QStringLiteral(".png");
}

QCoro::Task<void> KLinePage::_saveWindowScreenshot() {
  QPointer<KLinePage> self(this);
  QWidget *win = window();
  const QImage image = win->grab().toImage();
  QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  if (folder.isEmpty() || !QDir().mkpath(folder)) folder = QDir::homePath();
  const QString path = chooseScreenshotPath(win, QDir(folder).filePath(_screenshotFileName()));
  if (!self || path.isEmpty()) co_return;
  QImageWriter writer(path, "png");
  if (!writer.write(image)) {
    logLine(QStringLiteral("[kline] screenshot not written: ") + writer.errorString());
    _toast(kScreenshotFailedText + QStringLiteral(": ") + writer.errorString());
    co_return;
  }
  _toast(QStringLiteral("截图已保存"));
}

}  // namespace pq
