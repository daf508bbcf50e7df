#pragma once

#include <QHash>
#include <QMenu>

class QWidgetAction;

namespace pq {

class MenuRow;

// The home screen's menu: the entries to every other feature, each an
// action named by its key ("message", "video", "ranking", "help",
// "notification-settings", "settings", "logout"). "我要升级" turns red with a
// bell and a "新" badge while an operator's reply is unread.
class HomeMenu : public QMenu {
  Q_OBJECT
 public:
  explicit HomeMenu(QWidget *parent = nullptr);

  // The entry with that key, or nullptr.
  QAction *item(const QString &key) const;
  // Keys of the entries shown, in order.
  QStringList shownKeys() const;

  void setNewReply(bool on);
  bool newReply() const { return _newReply; }
  void setRankingShown(bool shown);
  // Takes the theme's colours; done as the menu opens, and by a caller that
  // needs the styled size before that.
  void restyle();

 Q_SIGNALS:
  void chosen(const QString &key);

 protected:
  // Colours are taken as the menu opens, so it follows the theme.
  void showEvent(QShowEvent *event) override;

 private:
  void _add(const QString &key, int icon, const QString &text);
  void _ensureRows();

  QList<QWidgetAction *> _items;
  QHash<QString, MenuRow *> _rows;
  bool _newReply = false;
};

}  // namespace pq
