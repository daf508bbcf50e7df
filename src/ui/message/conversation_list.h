#pragma once

#include "data/models/message_records.h"

#include <QWidget>

#include <cstdint>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace pq {

// The user's conversations, newest first as the server lists them, each with
// its count of unread operator replies; one of them is the one shown.
class ConversationList : public QWidget {
  Q_OBJECT
 public:
  explicit ConversationList(QWidget *parent = nullptr);

  void setConversations(const std::vector<MessageSummary> &conversations,
                        std::optional<std::int64_t> selected);
  // The number shown on a conversation's badge (0: no badge).
  int unreadShown(std::int64_t questionsId) const;
  int rowCount() const;

  // The badge's text: the count, "99+" above 99.
  static QString unreadText(int count);
  static int unreadCount(const MessageSummary &summary);

 Q_SIGNALS:
  void conversationChosen(std::int64_t questionsId);

 private:
  QVBoxLayout *_rows;
  std::vector<std::pair<std::int64_t, int>> _unread;
};

}  // namespace pq
