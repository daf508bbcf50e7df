#include "ui/app/app_routes.h"

#include "ui/ai/ai_page.h"
#include "ui/app/app_registry.h"
#include "ui/app/session_redirect.h"
#include "ui/auth/forgot_password_page.h"
#include "ui/auth/login_page.h"
#include "ui/auth/register_page.h"
#include "ui/auth/session_restore_page.h"
#include "ui/message/message_page.h"

namespace pq {

RouteTable buildAppRouteTable(AppRegistry &registry) {
  // Builders read the registry when a screen opens, not when the table is made.
  AppRegistry *r = &registry;
  RouteTable table;
  table.add(routes::startup,
            [r](const RouteLocation &) { return new SessionRestorePage(r->user()); });
  table.add(routes::login, [r](const RouteLocation &) { return new LoginPage(r->user()); });
  table.add(routes::registerAccount,
            [r](const RouteLocation &) { return new RegisterPage(r->user()); });
  table.add(routes::forgotPassword,
            [r](const RouteLocation &) { return new ForgotPasswordPage(r->user()); });
  table.add(routes::ai, [r](const RouteLocation &l) {
    const AiRouteArgs args = aiRouteArgs(l);
    return new AiPage(r->api(), args.code.value_or(QString()), args.name.value_or(QString()));
  });
  table.add(routes::message, [r](const RouteLocation &) {
    return new MessagePage(r->api(), r->socketClient());
  });
  return table;
}

}  // namespace pq
