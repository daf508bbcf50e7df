// The K-line screen's actions that open something: the AI analysis, the
// help, the broadcasts, the profile, the alert dialog, the screenshot.
#include "data/store/code_forms.h"
#include "ui/app/navigator.h"
#include "ui/app/route_location.h"
#include "ui/kline/kline_alert_panel.h"
#include "ui/kline/kline_detail_area.h"
#include "ui/kline/kline_help_sheet.h"
#include "ui/kline/kline_page.h"
#include "ui/kline/kline_stock_profile.h"
#include "ui/market/market_broadcast_page.h"
#include "ui/widgets/page_screenshot.h"
#include "ui/widgets/pq_toast.h"
#include "wire/log.h"

#include <QDir>
#include <QImageWriter>
#include <QStandardPaths>
#include <QTimer>

namespace pq {

void KLinePage::_openAiAnalysis() {
  navigatePush(
      aiLocation(_code, displayName().isEmpty() ? _routeName.value_or(QString()) : displayName()));
}

void KLinePage::_openHelp() {
  KLineHelpSheet::show(this);
}

void KLinePage::_openBroadcasts() {
  MarketBroadcastPage::show(this);
}

void KLinePage::_showStockProfile() {
  if (_isFutures || !_deps.client) return;
  QPointer<KLinePage> self(this);
  [](QPointer<KLinePage> self, std::optional<boost::json::object> profile, StockProfileFetch fetch,
     QString code, QString name) -> QCoro::Task<void> {
    auto showing = showStockProfile(self, std::move(profile), std::move(fetch), code, name);
    auto shown = co_await showing;
    if (self && shown && !self->_profile) self->_setProfile(std::move(shown));
  }(self, _profile, stockProfileFetch(*_deps.client), _code, displayName());
}

void KLinePage::_showAlertPanel() {
  QPointer<KLinePage> self(this);
  showAlertPanel(this, _code, _routeName.value_or(QString()), _dayPrice, [self] {
    if (!self) return;
    self->_loadAlertsForStock();
    self->_syncControls();
  });
}

QCoro::Task<void> KLinePage::_fetchStockProfileSummary() {
  if (_isFutures || !_deps.client) co_return;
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
