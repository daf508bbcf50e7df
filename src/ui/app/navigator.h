#pragma once

#include <QObject>
#include <QString>

class QWidget;

namespace pq {

// The root navigator: a stack of routes, each a location such as
// "/kline?code=sh600519&name=贵州茅台". Every navigation passes the session
// redirect first, so a screen may ask for any location.
class Navigator : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  ~Navigator() override = default;

  // The root navigator of the running shell, or nullptr before it exists.
  static Navigator *root();
  // Installs the root navigator (the shell's, or a test's fake); nullptr
  // removes it. The root is not owned here.
  static void setRoot(Navigator *navigator);

  // Replaces the whole stack with the location.
  virtual void go(const QString &location) = 0;
  // Opens the location over the current one.
  virtual void push(const QString &location) = 0;
  // Goes back one screen; nothing at the bottom of the stack.
  virtual void pop() = 0;
  // Whether pop() has a screen to go back to.
  virtual bool canPop() const { return false; }
  virtual QString currentLocation() const = 0;
  // The widget the screens are shown in (dialogs and snack bars of the shell
  // go over its window); nullptr when there is none.
  virtual QWidget *view() const { return nullptr; }

 Q_SIGNALS:
  void locationChanged(const QString &location);
};

// The back action of a screen: one screen back, or the home route for a
// screen opened at start with nothing under it (the redirect then decides
// where that leads). Nothing without a root navigator.
void navigateBack();
// Opens the location over the current screen; nothing without a navigator.
void navigatePush(const QString &location);

}  // namespace pq
