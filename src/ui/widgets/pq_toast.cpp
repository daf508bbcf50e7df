#include "ui/widgets/pq_toast.h"

#include "ui/theme/app_theme.h"

#include <QEvent>
#include <QTimer>

namespace pq {

PqToast::PqToast(QWidget *window, const QString &text, int ms) : QLabel(text, window) {
  setObjectName(QStringLiteral("pqToast"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_DeleteOnClose);
  setWordWrap(true);
  setAlignment(Qt::AlignCenter);
  // The same dark chip on both themes, as system toasts are.
  setStyleSheet(QStringLiteral("#pqToast { background: rgba(33, 33, 33, 230); color: #ffffff;"
                               " border-radius: 8px; padding: 10px 16px; font-size: %1px; }")
                    .arg(qRound(14 * kFontScale)));
  window->installEventFilter(this);
  QTimer::singleShot(qMax(0, ms), this, &QWidget::close);
  place();
  show();
  raise();
}

void PqToast::place() {
  auto *w = parentWidget();
  const int maxWidth = qMax(120, w->width() * 4 / 5);
  setMaximumWidth(maxWidth);
  const int width = qMin(maxWidth, sizeHint().width());
  const int height = heightForWidth(width) > 0 ? heightForWidth(width) : sizeHint().height();
  setGeometry((w->width() - width) / 2, w->height() - kBottomMargin - height, width, height);
}

bool PqToast::eventFilter(QObject *watched, QEvent *event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) place();
  return QLabel::eventFilter(watched, event);
}

QPointer<PqToast> showToast(QWidget *anchor, const QString &text, int ms) {
  if (!anchor) return {};
  QWidget *window = anchor->window();
  for (auto *old : window->findChildren<PqToast *>(Qt::FindDirectChildrenOnly)) old->close();
  return new PqToast(window, text, ms);
}

}  // namespace pq
