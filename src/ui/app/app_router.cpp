/*
 * Keeps a stack of locations and shows the page of the top one in a stacked widget. Every
 * requested location first passes through the session redirects, and a redirect replaces the whole
 * stack. Pages are built when their entry is first shown and live until the entry is dropped. A
 * change of the session state checks the top location again. Navigation works before attach() is
 * called, but no page exists until then.
 */
#include "ui/app/app_router.h"

#include "data/session/user_notifier.h"
#include "ui/app/route_error_page.h"
#include "ui/app/session_redirect.h"

namespace pq {

AppRouter::AppRouter(RouteTable routes, UserNotifier &user, const QString &initialLocation,
                     QObject *parent)
    : Navigator(parent), _routes(std::move(routes)), _user(user) {
  const QString start = initialLocation.trimmed().isEmpty() ? routes::home : initialLocation;
  QString error;
  const auto resolved = _resolve(start, &error);
  const QString startPath = parseRouteLocation(start).path;
  // Remembers a deep link that the session check diverted to the startup screen, so refresh() can
  // go there later. Home is not kept, since startup leads there anyway.
  if (resolved && *resolved != start && startPath != routes::home &&
      parseRouteLocation(*resolved).path == routes::startup)
    _pendingLocation = start;
  _stack.push_back({resolved.value_or(start), {}});
  connect(&_user, &UserNotifier::stateChanged, this, [this] { refresh(); });
}

AppRouter::~AppRouter() {
  if (Navigator::root() == this) Navigator::setRoot(nullptr);
  for (auto &entry : _stack) _dropPage(entry);
}

void AppRouter::attach(QStackedWidget *view) {
  _view = view;
  connect(view, &QObject::destroyed, this, [this] {
    if (Navigator::root() == this) Navigator::setRoot(nullptr);
  });
  // Set before _show(), so that a page can already find the root navigator while it is being
  // built.
  Navigator::setRoot(this);
  _show();
}

// Follows redirects until one gives nothing or names the current location, which is returned. Only
// the path decides; a location that is not redirected keeps its query. After kRedirectLimit + 1
// lookups without an end, it fills the error and returns nothing.
std::optional<QString> AppRouter::_resolve(const QString &location, QString *error) const {
  QString current = location;
  for (int i = 0; i <= kRedirectLimit; ++i) {
    const auto next =
        resolveUserSessionRedirect(_user.state().sessionStatus(), parseRouteLocation(current).path);
    if (!next || *next == current) return current;
    current = *next;
  }
  *error = QStringLiteral("redirect loop detected: ") + location;
  return std::nullopt;
}

QWidget *AppRouter::_build(const QString &location, const QString &error) const {
  if (!error.isEmpty()) return new RouteErrorPage(error);
  const RouteLocation parsed = parseRouteLocation(location);
  // A builder may return nullptr to refuse a location; that ends on the same page as an unknown
  // path, so the result is never null.
  if (const RouteBuilder *builder = _routes.find(parsed.path))
    if (QWidget *page = (*builder)(parsed)) return page;
  return new RouteErrorPage(RouteErrorPage::noRouteError(location));
}

// An entry that was never shown has no page and is skipped. Clearing the pointer marks the entry
// as unbuilt.
void AppRouter::_dropPage(Entry &entry) {
  if (!entry.page) return;
  if (_view) _view->removeWidget(entry.page);
  entry.page->hide();
  // Later: the screen may be the one asking to navigate, still in its handler.
  entry.page->deleteLater();
  entry.page = nullptr;
}

void AppRouter::_show() {
  if (!_view || _stack.empty()) return;
  Entry &top = _stack.back();
  if (!top.page) {
    QString error;
    // Callers discard the error text of a redirect loop and store the location as it is; resolving
    // again here recovers the text for the error page.
    const auto resolved = _resolve(top.location, &error);
    top.page = _build(resolved.value_or(top.location), error);
    _view->addWidget(top.page);
  }
  _view->setCurrentWidget(top.page);
}

void AppRouter::_replaceStack(const QString &location) {
  // Going to the sole location already shown keeps its page and state and emits no signal.
  if (_stack.size() == 1 && _stack.front().location == location) return;
  // Pages are dropped before clear(), which would lose their pointers. The argument must not refer
  // into the stack, as it is used after that.
  for (auto &entry : _stack) _dropPage(entry);
  _stack.clear();
  _stack.push_back({location, {}});
  _show();
  Q_EMIT locationChanged(location);
}

void AppRouter::_pushEntry(const QString &location) {
  _stack.push_back({location, {}});
  _show();
  Q_EMIT locationChanged(location);
}

void AppRouter::go(const QString &location) {
  QString error;
  _replaceStack(_resolve(location, &error).value_or(location));
}

void AppRouter::push(const QString &location) {
  QString error;
  const auto resolved = _resolve(location, &error);
  // A redirect leaves the pushed screen's world: the target replaces the stack.
  if (resolved && *resolved != location)
    _replaceStack(*resolved);
  else
    _pushEntry(location);
}

void AppRouter::pop() {
  if (_stack.size() <= 1) return;
  _dropPage(_stack.back());
  _stack.pop_back();
  const QString revealed = _stack.back().location;
  QString error;
  // refresh() checks the top entry alone, so one beneath may have become forbidden while it was
  // covered.
  const auto resolved = _resolve(revealed, &error);
  if (resolved && *resolved != revealed) {
    _replaceStack(*resolved);
    return;
  }
  _show();
  Q_EMIT locationChanged(revealed);
}

void AppRouter::refresh() {
  if (_stack.empty()) return;
  const QString shown = _stack.back().location;
  QString error;
  auto resolved = _resolve(shown, &error);
  // Most session changes leave the location valid, and the page then stays untouched.
  if (!resolved || *resolved == shown) return;
  const QString fromPath = parseRouteLocation(shown).path;
  // The saved link is used when startup or login gives way to home. A detour from startup to login
  // leaves it in place until the login succeeds.
  if (!_pendingLocation.isEmpty() && parseRouteLocation(*resolved).path == routes::home &&
      (fromPath == routes::startup || fromPath == routes::login)) {
    // Cleared as it is taken, so it applies once. It is resolved afresh, and home remains the
    // fallback if that loops.
    const QString pending = std::exchange(_pendingLocation, {});
    resolved = _resolve(pending, &error).value_or(*resolved);
  }
  _replaceStack(*resolved);
}

QString AppRouter::currentLocation() const {
  return _stack.empty() ? QString() : _stack.back().location;
}

QStringList AppRouter::stackLocations() const {
  QStringList out;
  for (const auto &entry : _stack) out << entry.location;
  return out;
}

// Null also while the top entry has not been shown yet.
QWidget *AppRouter::currentPage() const {
  return _stack.empty() ? nullptr : _stack.back().page;
}

}  // namespace pq
