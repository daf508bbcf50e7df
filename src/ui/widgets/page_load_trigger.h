#pragma once

#include <QObject>

#include <functional>

class QWidget;

namespace pq {

// Runs a screen's `load` when the screen is first shown, on the next turn of
// the event loop so its first frame is drawn before the request goes, and
// again whenever F5 reaches the screen. Owned by the screen.
class PageLoadTrigger : public QObject {
 public:
  PageLoadTrigger(QWidget *page, std::function<void()> load);

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  std::function<void()> _load;
  bool _shown = false;
};

}  // namespace pq
