#pragma once

#include <QStringList>
#include <QWidget>

class QScrollArea;
class QToolButton;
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

}  // namespace pq
