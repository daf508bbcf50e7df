#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include <vector>

class QLabel;
class QScrollArea;

namespace pq {

class PqAppBar;

// One chapter of a document: a heading and its numbered paragraphs.
struct DocumentSection {
  QString heading;
  QStringList paragraphs;
};

// A fixed document in the application: a title bar with a back button, the
// update date and the chapters, scrollable. Back (or Escape) returns to the
// previous screen.
class DocumentPage : public QWidget {
  Q_OBJECT
 public:
  DocumentPage(const QString &title, const QString &dateLine,
               const std::vector<DocumentSection> &sections, QWidget *parent = nullptr);

  PqAppBar *appBar() const { return _bar; }
  QScrollArea *scrollArea() const { return _scroll; }
  // The chapter headings, in order.
  QList<QLabel *> headings() const { return _headings; }

 protected:
  void keyPressEvent(QKeyEvent *event) override;

 private:
  PqAppBar *_bar;
  QScrollArea *_scroll;
  QList<QLabel *> _headings;
};

}  // namespace pq
