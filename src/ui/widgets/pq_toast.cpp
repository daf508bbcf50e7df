/*
 * Shows a styled label over a window, centres it near the top and closes it on a timer.
 * showToast() first closes earlier toasts of the same window, then creates the new one, which
 * places and shows itself. Closing deletes the toast, so the returned QPointer turns null by
 * itself.
 */
#include "ui/widgets/pq_toast.h"

#include "ui/theme/app_theme.h"
#include "ui/theme/client_theme_controller.h"

#include <QEvent>
#include <QTimer>

namespace pq {

PqToast::PqToast(QWidget *window, const QString &text, int ms) : QLabel(text, window) {
  setObjectName(QStringLiteral("pqToast"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_DeleteOnClose);
  setWordWrap(true);
  setAlignment(Qt::AlignCenter);
  // The inverse of the theme, so the chip stands out from the screen.
  const bool light = ClientThemeController::instance().isLight();
  setStyleSheet(
      QStringLiteral("#pqToast { background: %1; color: %2; border-radius: 8px;"
                     " padding: %3px %4px; font-size: %5px; }")
          .arg(light ? QStringLiteral("rgba(33, 33, 33, 235)") : QStringLiteral("#e8edf3"),
               light ? QStringLiteral("#ffffff") : QStringLiteral("#152238"))
          .arg(kPadV)
          .arg(kPadH)
          .arg(qRound(14 * kFontScale)));
  window->installEventFilter(this);
  // The toast is the timer's context, so an earlier deletion cancels the call.
  QTimer::singleShot(qMax(0, ms), this, &QWidget::close);
  _place();
  show();
  raise();
}

void PqToast::_place() {
  auto *w = parentWidget();
  // A window 1000 wide gives 800, cut to 480; 300 gives 240; 100 gives 80, raised to 120.
  const int maxWidth = qMax(120, qMin(kMaxWidth, w->width() * 4 / 5));
  // One line when it fits; wrapped only when the text is wider than that.
  ensurePolished();
  const int oneLine = fontMetrics().horizontalAdvance(text()) + 2 * kPadH + 2;
  const int width = qMin(maxWidth, oneLine);
  const int height = heightForWidth(width) > 0 ? heightForWidth(width) : sizeHint().height();
  setGeometry((w->width() - width) / 2, kTopMargin, width, height);
}

bool PqToast::eventFilter(QObject *watched, QEvent *event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) _place();
  return QLabel::eventFilter(watched, event);
}

QPointer<PqToast> showToast(QWidget *anchor, const QString &text, int ms) {
  if (!anchor) return {};
  QWidget *window = anchor->window();
  // Only direct children are searched, so toasts in other windows stay.
  for (auto *old : window->findChildren<PqToast *>(Qt::FindDirectChildrenOnly)) old->close();
  return new PqToast(window, text, ms);
}

}  // namespace pq
