#pragma once

#include <QDialog>
#include <QPointer>
#include <QStringList>

class QScrollArea;
class QToolButton;
class QVariantAnimation;
class QVBoxLayout;

namespace pq {

enum class PqIconName;

// The body of the chart help: a header with the close icon, a divider, and
// below it a scrolling column of the help's sections. The content is fixed;
// its colours are those of the theme in use when it is built.
class KLineHelpContent : public QWidget {
  Q_OBJECT
 public:
  static inline const QString title = QStringLiteral("客户端使用帮助");

  explicit KLineHelpContent(QWidget *parent = nullptr);

  QToolButton *closeButton() const { return _close; }
  QScrollArea *scrollArea() const { return _scroll; }
  // The section titles, top to bottom.
  QStringList sectionTitles() const { return _sectionTitles; }
  // Scrolls so that the section `index` starts at the top of the view (as far
  // as the column goes).
  void scrollToSection(int index);

  // The height that shows everything at `width`, with nothing scrolled.
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 Q_SIGNALS:
  void closeRequested();

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  QWidget *_addSection(PqIconName icon, const QString &sectionTitle);
  void _buildSections();

  QWidget *_header = nullptr;
  QToolButton *_close = nullptr;
  QScrollArea *_scroll = nullptr;
  QVBoxLayout *_column = nullptr;
  QStringList _sectionTitles;
  QList<QWidget *> _sections;
};

// The chart help, risen from the bottom of the window over a dimmed screen:
// window-modal, as tall as its content and never more than 85 % of the
// window. Escape, the close icon and a click on the dimmed screen close it.
class KLineHelpSheet : public QDialog {
  Q_OBJECT
 public:
  static constexpr double kMaxHeightFraction = 0.85;
  static constexpr int kMaxWidth = 720;
  static constexpr int kCornerRadius = 12;

  // Opens the sheet over context's window; it deletes itself when closed.
  static KLineHelpSheet *show(QWidget *context);

  explicit KLineHelpSheet(QWidget *parent);
  ~KLineHelpSheet() override;

  KLineHelpContent *content() const { return _content; }

 protected:
  void paintEvent(QPaintEvent *event) override;
  void showEvent(QShowEvent *event) override;
  void hideEvent(QHideEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  void _place();
  void _applyShape(int visibleHeight);

  KLineHelpContent *_content = nullptr;
  QPointer<QWidget> _host;             // the window the sheet rises over
  QPointer<QWidget> _scrim;            // dims that window while the sheet is open
  QVariantAnimation *_rise = nullptr;  // slides the sheet up when it opens
  QPoint _restingPos;                  // where the sheet stands once risen
};

}  // namespace pq
