#pragma once

#include "ui/app/route_table.h"

namespace pq {

class AppRegistry;

// The screens of the application by route. Paths without a built screen are
// left out, so they show the error screen.
RouteTable buildAppRouteTable(AppRegistry &registry);

}  // namespace pq
