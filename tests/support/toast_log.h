#pragma once

#include "ui/widgets/pq_toast.h"

#include <QChildEvent>
#include <QEvent>
#include <QStringList>
#include <QWidget>

namespace pqtest {

// Every toast shown over one window, in order.
class ToastLog : public QObject {
 public:
  explicit ToastLog(QWidget *window) { window->installEventFilter(this); }
  QStringList texts;
  QString last() const { return texts.isEmpty() ? QString() : texts.last(); }

 protected:
  bool eventFilter(QObject *, QEvent *event) override {
    // Polished once its text is set, unlike ChildAdded.
    if (event->type() == QEvent::ChildPolished)
      if (auto *toast = qobject_cast<pq::PqToast *>(static_cast<QChildEvent *>(event)->child()))
        texts << toast->text();
    return false;
  }
};

}  // namespace pqtest
