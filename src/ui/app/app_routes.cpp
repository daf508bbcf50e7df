#include "ui/app/app_routes.h"

#include "ui/app/app_registry.h"

namespace pq {

RouteTable buildAppRouteTable(AppRegistry &registry) {
  (void)registry;
  RouteTable routes;
  return routes;
}

}  // namespace pq
