/*
 * Builds a complete, scrollable text screen once, in the constructor, from a title, a date and a
 * list of chapters. Every text passes through one helper that escapes it and sets its line height,
 * while size and colour come from the theme.
 */
#include "ui/agreement/document_page.h"

#include "ui/app/navigator.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/pq_app_bar.h"
#include "ui/widgets/pq_scroll_area.h"

#include <QKeyEvent>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace pq {
namespace {

// Documents are read, so they keep a comfortable line length on wide windows.
constexpr int kMaxTextWidth = 760;

// Text styles "docHeading", "docParagraph" and "docDate" of the theme.
QLabel *textLabel(const QString &text, const char *style, int lineHeightPercent, QWidget *parent) {
  auto *label = new QLabel(parent);
  label->setWordWrap(true);
  label->setTextFormat(Qt::RichText);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  label->setProperty(kTextStyleProperty, style);
  // Line height needs rich text; size and colour come from the theme.
  label->setText(QStringLiteral("<div style=\"line-height:%1%\">%2</div>")
                     .arg(lineHeightPercent)
                     .arg(text.toHtmlEscaped()));
  return label;
}

}  // namespace

DocumentPage::DocumentPage(const QString &title, const QString &dateLine,
                           const std::vector<DocumentSection> &sections, QWidget *parent)
    : QWidget(parent), _bar(new PqAppBar(title, this)) {
  setWindowTitle(title);

  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  outer->addWidget(_bar);

  _scroll = makeTransparentScrollArea(this);

  auto *content = new QWidget;
  content->setObjectName(QStringLiteral("docContent"));
  QVBoxLayout *col = addCentredColumn(content, kMaxTextWidth, QMargins(16, 16, 16, 32));
  QWidget *column = col->parentWidget();

  col->addWidget(textLabel(dateLine, "docDate", 100, column));
  col->addSpacing(16);

  bool firstSection = true;
  for (const auto &section : sections) {
    // The first heading already has the 16 px below the date; only later chapters add their own
    // gap.
    if (!firstSection) col->addSpacing(16);
    firstSection = false;
    QLabel *heading = textLabel(section.heading, "docHeading", 120, column);
    _headings << heading;
    col->addWidget(heading);
    for (const QString &paragraph : section.paragraphs) {
      col->addSpacing(8);
      col->addWidget(textLabel(paragraph, "docParagraph", 160, column));
    }
  }
  col->addStretch(1);
  // The scroll area takes ownership of the content here, after its layout has been filled.
  _scroll->setWidget(content);
  outer->addWidget(_scroll, 1);
}

void DocumentPage::keyPressEvent(QKeyEvent *event) {
  if (event->key() == Qt::Key_Escape) {
    navigateBack();
    return;
  }
  // The base class ignores keys it does not use, which lets them travel on to the parent widget.
  QWidget::keyPressEvent(event);
}

}  // namespace pq
