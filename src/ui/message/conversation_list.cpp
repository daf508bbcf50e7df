/*
 * Shows the conversations as a column of hand-painted rows and reports a click on one of them by
 * its id. setConversations() is the sole way in: it throws away all rows and builds new ones, and
 * refills _unread with the counts in the same order. unreadShown() and rowCount() answer from
 * _unread rather than from the widgets, whose deletion is deferred. The list doesn't move the
 * highlight itself; that takes another setConversations() call with the new selection.
 */
#include "ui/message/conversation_list.h"

#include "data/quotes/exchange_time.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/pq_palette.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace pq {
namespace {

// One conversation: its title and last time, and a red badge with the
// unread replies. Selected rows sit on the soft highlight.
class ConversationRow : public QWidget {
 public:
  ConversationRow(const MessageSummary &summary, bool selected, std::function<void()> onChosen,
                  QWidget *parent)
      : QWidget(parent), _selected(selected), _onChosen(std::move(onChosen)) {
    setCursor(Qt::PointingHandCursor);
    setObjectName(QStringLiteral("conversationRow"));
    setMinimumHeight(56);
    _unread = ConversationList::unreadCount(summary);
    _title = summary.title.value_or(QString()).trimmed();
    // A missing or blank title is replaced by one made from the id, so id 12 reads "升级申请 #12".
    if (_title.isEmpty()) _title = QStringLiteral("升级申请 #%1").arg(summary.questionsId);
    // The last reply's date comes first, then the creation date. Text that doesn't parse as an ISO
    // date is shown as it came.
    _time = summary.replyDate.value_or(summary.createDate.value_or(QString()));
    const QDateTime when = QDateTime::fromString(_time, Qt::ISODate);
    if (when.isValid()) _time = exchangeTimeText(when, QStringLiteral("yyyy-MM-dd HH:mm"));
    setToolTip(_title);
  }

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (_selected || underMouse()) {
      p.setPen(Qt::NoPen);
      p.setBrush(_selected ? PqColors::bgSoft() : PqColors::bgCard());
      p.drawRoundedRect(QRectF(rect()).adjusted(0, 2, 0, -2), 8, 8);
    }
    const int badge = _unread > 0 ? 22 : 0;
    // With a badge the right margin grows from 16 to 38 pixels, so a long title is elided before
    // it reaches a badge of the usual width.
    const QRect text = rect().adjusted(12, 8, -(16 + badge), -8);
    QFont title = font();
    title.setPixelSize(qRound(14 * kFontScale));
    title.setWeight(_unread > 0 ? QFont::DemiBold : QFont::Normal);
    p.setFont(title);
    p.setPen(PqColors::textPrimary());
    p.drawText(text, Qt::AlignLeft | Qt::AlignTop,
               QFontMetrics(title).elidedText(_title, Qt::ElideRight, text.width()));
    QFont small = font();
    small.setPixelSize(qRound(12 * kFontScale));
    p.setFont(small);
    p.setPen(PqColors::textMuted());
    p.drawText(text, Qt::AlignLeft | Qt::AlignBottom, _time);
    if (_unread > 0) {
      const QString count = ConversationList::unreadText(_unread);
      QFont f = font();
      f.setPixelSize(12);
      f.setWeight(QFont::Bold);
      // Short counts keep the 20-pixel minimum, which with a corner radius of 10 gives a circle. A
      // count 24 pixels wide gives a pill of 34.
      const int w = qMax(20, QFontMetrics(f).horizontalAdvance(count) + 10);
      const QRect pill(width() - 12 - w, (height() - 20) / 2, w, 20);
      p.setPen(Qt::NoPen);
      p.setBrush(PqColors::rise());
      p.drawRoundedRect(pill, 10, 10);
      p.setFont(f);
      p.setPen(Qt::white);
      p.drawText(pill, Qt::AlignCenter, count);
    }
  }
  void enterEvent(QEnterEvent *) override { update(); }
  void leaveEvent(QEvent *) override { update(); }
  void mouseReleaseEvent(QMouseEvent *event) override {
    // Releasing the button outside the row cancels the click. The callback comes last because it
    // can lead to setConversations(), which discards this very row.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        _onChosen)
      _onChosen();
  }

 private:
  bool _selected;
  std::function<void()> _onChosen;
  int _unread = 0;
  QString _title;
  QString _time;
};

}  // namespace

ConversationList::ConversationList(QWidget *parent)
    : QWidget(parent), _rows(new QVBoxLayout(this)) {
  _rows->setContentsMargins(0, 0, 0, 0);
  _rows->setSpacing(2);
}

int ConversationList::unreadCount(const MessageSummary &summary) {
  const double n = summary.newcount2.value_or(0);
  return std::isfinite(n) && n > 0 ? int(std::min(n, 1e6)) : 0;
}

QString ConversationList::unreadText(int count) {
  return count > 99 ? QStringLiteral("99+") : QString::number(count);
}

void ConversationList::setConversations(const std::vector<MessageSummary> &conversations,
                                        std::optional<std::int64_t> selected) {
  while (QLayoutItem *item = _rows->takeAt(0)) {
    // Deleting a layout item doesn't delete its widget, so both need handling. The widget goes
    // through deleteLater() because one of the rows may still be inside its mouse handler, the
    // click on it having caused this call.
    if (item->widget()) item->widget()->deleteLater();
    delete item;
  }
  _unread.clear();
  for (const MessageSummary &c : conversations) {
    const std::int64_t id = c.questionsId;
    _unread.emplace_back(id, unreadCount(c));
    _rows->addWidget(new ConversationRow(
        c, selected && *selected == id, [this, id] { Q_EMIT conversationChosen(id); }, this));
  }
}

// An unknown id gives 0, the same as a conversation with nothing unread.
int ConversationList::unreadShown(std::int64_t questionsId) const {
  for (const auto &[id, count] : _unread)
    if (id == questionsId) return count;
  return 0;
}

int ConversationList::rowCount() const {
  return int(_unread.size());
}

}  // namespace pq
