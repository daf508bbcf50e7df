#include "ui/kline/kline_panel_parts.h"

#include "ui/theme/app_theme.h"
#include "ui/theme/pq_palette.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace pq {

QColor panelWash(const QColor &colour, qreal alpha) {
  QColor c = colour;
  c.setAlphaF(alpha);
  return c;
}

QLabel *panelLabel(const QString &text, const QColor &colour, int px, bool bold, QWidget *parent) {
  auto *l = new QLabel(text, parent);
  l->setStyleSheet(QStringLiteral("color: %1; font-size: %2px; %3 background: transparent;")
                       .arg(colour.name(QColor::HexArgb))
                       .arg(qRound(px * kFontScale))
                       .arg(bold ? QStringLiteral("font-weight: 600;") : QString()));
  return l;
}

QLabel *panelTag(const QString &text, const QColor &colour, bool framed, QWidget *parent) {
  auto *l = new QLabel(text, parent);
  l->setStyleSheet(QStringLiteral("color: %1; background: %2; border: 1px solid %3;"
                                  " border-radius: 4px; padding: 1px 6px; font-size: %4px;")
                       .arg(colour.name(QColor::HexArgb),
                            panelWash(colour, 0.10).name(QColor::HexArgb),
                            framed ? colour.name(QColor::HexArgb) : QStringLiteral("transparent"))
                       .arg(qRound(12 * kFontScale)));
  return l;
}

QWidget *panelDivider(QWidget *parent) {
  auto *d = new QWidget(parent);
  d->setFixedHeight(1);
  d->setAutoFillBackground(false);
  d->setStyleSheet(QStringLiteral("background: %1;").arg(PqColors::border().name()));
  d->setAttribute(Qt::WA_StyledBackground);
  return d;
}

void clearPanelLayout(QLayout *layout) {
  while (QLayoutItem *item = layout->takeAt(0)) {
    if (QWidget *w = item->widget()) {
      w->hide();
      w->setParent(nullptr);
      w->deleteLater();
    }
    if (QLayout *l = item->layout()) clearPanelLayout(l);
    delete item;
  }
}

PanelDialogParts buildPanelDialog(QDialog *dialog, const QString &title) {
  dialog->setWindowTitle(title);
  auto *outer = new QVBoxLayout(dialog);
  outer->setContentsMargins(24, 20, 16, 12);
  outer->setSpacing(12);
  QLabel *heading = panelLabel(title, PqColors::textPrimary(), 17, true, dialog);
  heading->setObjectName(QStringLiteral("panelDialogTitle"));
  heading->setWordWrap(true);
  outer->addWidget(heading);
  auto *content = new QVBoxLayout;
  content->setSpacing(10);
  content->setContentsMargins(0, 0, 8, 0);
  outer->addLayout(content, 1);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto *close = new QPushButton(QStringLiteral("关闭"), dialog);
  close->setObjectName(QStringLiteral("panelDialogClose"));
  close->setProperty("pqRole", QStringLiteral("text"));
  close->setCursor(Qt::PointingHandCursor);
  QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
  buttons->addWidget(close);
  outer->addLayout(buttons);
  return {heading, content, close};
}

void paintPanelDialog(QWidget *dialog) {
  QPainter p(dialog);
  p.fillRect(dialog->rect(), PqColors::bgContainer());
  p.setPen(PqColors::border());
  p.drawRect(dialog->rect().adjusted(0, 0, -1, -1));
}

}  // namespace pq
