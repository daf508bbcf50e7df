#pragma once

#include <QColor>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QLabel;
class QToolButton;

namespace pq {

enum class PqIconName;

// The flat 40-pixel icon button of every top bar.
QToolButton *barIconButton(const QString &toolTip, QWidget *parent,
                           const QString &objectName = QString());

// A screen's top bar: a back button, the title and actions at the right.
// Back returns to the previous screen, or to the home screen when the screen
// was opened first (from the start route).
class PqAppBar : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kHeight = 56;

  explicit PqAppBar(const QString &title, QWidget *parent = nullptr);

  QLabel *titleLabel() const { return _title; }
  QToolButton *backButton() const { return _back; }
  void setTitle(const QString &title);
  // A flat icon button at the right end, in the order added.
  QToolButton *addAction(PqIconName icon, const QString &toolTip);
  void addTrailingWidget(QWidget *widget);
  // Replaces the back button's icon and action (a page over the screen
  // closes instead of going back).
  void setLeading(PqIconName icon, const QString &toolTip, std::function<void()> action);
  // Icons and title in this colour instead of the theme's (a dark player).
  void setForeground(const QColor &color);
  void setBackground(const QColor &color);

  static void goBack();

 protected:
  void changeEvent(QEvent *event) override;
  void paintEvent(QPaintEvent *event) override;

 private:
  void _refreshIcons();

  QHBoxLayout *_row;
  QToolButton *_back;
  QLabel *_title;
  QList<QPair<QToolButton *, PqIconName>> _actions;
  PqIconName _leadingIcon;
  std::function<void()> _leadingAction;
  QColor _foreground;
  QColor _background;
};

}  // namespace pq
