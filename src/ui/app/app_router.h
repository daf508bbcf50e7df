#pragma once

#include "ui/app/navigator.h"
#include "ui/app/route_table.h"

#include <QPointer>
#include <QStackedWidget>

#include <vector>

namespace pq {

class UserNotifier;

// The router: a stack of locations, each shown by the screen its route
// builds, in a QStackedWidget. Every navigation passes the session redirect,
// and every change of the session re-evaluates it for the screen shown.
// Once attached to a view it is the root navigator.
class AppRouter : public Navigator {
  Q_OBJECT
 public:
  // The router starts at `initialLocation` (after the redirect). When the
  // redirect holds it back ("/startup", "/login"), it is opened once the
  // session becomes authenticated instead of the home screen.
  AppRouter(RouteTable routes, UserNotifier &user, const QString &initialLocation = {},
            QObject *parent = nullptr);
  ~AppRouter() override;

  // Shows the screens in `view` and installs this router as the root
  // navigator until the view is destroyed.
  void attach(QStackedWidget *view);

  void go(const QString &location) override;
  void push(const QString &location) override;
  void pop() override;
  bool canPop() const override { return _stack.size() > 1; }
  QString currentLocation() const override;
  QWidget *view() const override { return _view.data(); }

  // Re-runs the redirect for the location shown.
  void refresh();

  QStringList stackLocations() const;
  QWidget *currentPage() const;

  // Redirects followed in a row before the location counts as a loop.
  static constexpr int kRedirectLimit = 5;

 private:
  struct Entry {
    QString location;
    QPointer<QWidget> page;
  };

  // The location after the redirect, or none (with `error` set) on a loop.
  std::optional<QString> _resolve(const QString &location, QString *error) const;
  QWidget *_build(const QString &location, const QString &error) const;
  void _replaceStack(const QString &location);
  void _pushEntry(const QString &location);
  void _dropPage(Entry &entry);
  void _show();

  RouteTable _routes;
  UserNotifier &_user;
  QPointer<QStackedWidget> _view;
  std::vector<Entry> _stack;
  QString _pendingLocation;
};

}  // namespace pq
