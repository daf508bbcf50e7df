#pragma once

#include <QImage>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>

class QWidget;

namespace pq {

// Pictures are rendered at this many pixels per logical pixel, as on a
// phone's screen, so a shared picture stays sharp.
inline constexpr qreal kScreenshotScale = 3.0;
// A long page is rendered at a lower scale rather than as a picture too big
// to hold or to open: at most this many pixels in all, and this many a side.
inline constexpr qint64 kScreenshotMaxPixels = 48'000'000;
inline constexpr int kScreenshotMaxSide = 32'000;

// `parts` rendered whole (also what is scrolled out of view), one under the
// other, on the screen background; a null image when there is nothing to
// render.
QImage renderPageImage(const QList<QWidget *> &parts, qreal scale = kScreenshotScale);

// The scale renderPageImage uses for a page of that logical size.
qreal screenshotScaleFor(int width, int height, qreal wanted = kScreenshotScale);

// Asks where to write a picture, offering `suggestedPath`; an empty text
// when the user cancels. The application asks with a file dialog.
using ScreenshotPathChooser = std::function<QString(QWidget *parent, const QString &suggestedPath)>;
void setScreenshotPathChooser(ScreenshotPathChooser chooser);  // none: the file dialog
QString chooseScreenshotPath(QWidget *parent, const QString &suggestedPath);

// Where a picture named "<prefix><ms since the epoch>.png" is offered: the
// user's picture folder.
QString suggestedScreenshotPath(const QString &prefix);

inline const QString kScreenshotSavedText = QStringLiteral("已保存到相册，可以立即去分享了");
inline const QString kScreenshotFailedText = QStringLiteral("截图失败");
inline constexpr std::chrono::milliseconds kScreenshotSettle{250};

// A screen's "保存截图": after a short wait for the screen to settle,
// renders what `parts` gives, asks where to save it (offering a name
// "<prefix><ms>.png") and writes a PNG, telling the user by toasts over
// `page`. Nothing happens once the page is gone; a cancelled choice saves
// nothing and says nothing.
QCoro::Task<void> saveScreenshot(QWidget *page, std::function<QList<QWidget *>()> parts,
                                 QString prefix);

}  // namespace pq
