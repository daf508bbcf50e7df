#pragma once

#include <QColor>
#include <QLabel>
#include <QString>

class QDialog;
class QLayout;
class QPushButton;
class QVBoxLayout;

namespace pq {

// Small pieces shared by the K-line screen's panels and dialogs. Colours
// are taken when a piece is made: panels rebuild after a theme change,
// dialogs live shorter than one.

// A label of `px` pixels (before the theme's font scale) in `colour`.
QLabel *panelLabel(const QString &text, const QColor &colour, int px, bool bold = false,
                   QWidget *parent = nullptr);
// A small tag: `colour` text on a faint wash of it, framed by it if asked.
QLabel *panelTag(const QString &text, const QColor &colour, bool framed, QWidget *parent = nullptr);
// A thin horizontal rule in the theme's border colour.
QWidget *panelDivider(QWidget *parent = nullptr);
// Empties `layout` (and the layouts in it) for a rebuild: its widgets leave
// the tree at once and are deleted later, as the rebuild may come from one
// of their own signals.
void clearPanelLayout(QLayout *layout);

// The body of a panel dialog: its title, the column the content goes in and
// a "关闭" text button at the bottom right.
struct PanelDialogParts {
  QLabel *title;
  QVBoxLayout *content;
  QPushButton *close;
};
PanelDialogParts buildPanelDialog(QDialog *dialog, const QString &title);
// The dialogs' surface: the container colour with a 1-pixel border.
void paintPanelDialog(QWidget *dialog);

// `colour` at `alpha` (0..1) over transparent, for washes behind text.
QColor panelWash(const QColor &colour, qreal alpha);

}  // namespace pq
