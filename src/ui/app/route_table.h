#pragma once

#include "ui/app/route_location.h"

#include <QString>

#include <functional>
#include <map>

class QWidget;

namespace pq {

// Builds the screen of one route from its location (path and query values).
using RouteBuilder = std::function<QWidget *(const RouteLocation &location)>;

// The screens the router can show, by path. A path without a row leads to the
// error screen.
class RouteTable {
 public:
  void add(const QString &path, RouteBuilder builder) { _routes[path] = std::move(builder); }
  const RouteBuilder *find(const QString &path) const {
    const auto it = _routes.find(path);
    return it == _routes.end() ? nullptr : &it->second;
  }
  bool contains(const QString &path) const { return _routes.count(path) != 0; }

 private:
  std::map<QString, RouteBuilder> _routes;
};

}  // namespace pq
