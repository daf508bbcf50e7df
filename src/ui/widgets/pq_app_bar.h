#pragma once

#include "ui/widgets/pq_icons.h"

#include <QWidget>

class QLabel;
class QToolButton;

namespace pq {

// The bar at the top of a screen: an optional back or close button at the
// start, the title centred (elided when long) and icon buttons at the end.
class PqAppBar : public QWidget {
  Q_OBJECT
 public:
  enum class Leading { none, back, close };
  static constexpr int kHeight = 56;
  static constexpr int kButtonSize = 40;

  PqAppBar(const QString &title, Leading leading, QWidget *parent = nullptr);

  QToolButton *leadingButton() const { return _leading; }
  QLabel *titleLabel() const { return _title; }
  QString title() const { return _titleText; }
  void setTitle(const QString &title);
  // An icon button at the end, after those added before.
  QToolButton *addAction(PqIconKind icon, const QString &tooltip);

 Q_SIGNALS:
  void leadingClicked();

 protected:
  void resizeEvent(QResizeEvent *event) override;

 private:
  void _layOut();

  QToolButton *_leading = nullptr;
  QLabel *_title;
  QString _titleText;
  QList<QToolButton *> _actions;
};

// An icon-only tool button of the bars and cards, `size` square.
QToolButton *makeIconButton(PqIconKind icon, const QString &tooltip, QWidget *parent,
                            int size = PqAppBar::kButtonSize, const QColor &color = {});

}  // namespace pq
