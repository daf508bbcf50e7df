/*
 * Fills the table that maps each path to a lambda building its screen. No screen is made here: a
 * builder runs later, takes the services it needs from the registry and returns a new widget that
 * its caller must own. Most builders ignore the location; the AI and chart ones read query values
 * from it, and the chart one can answer with the error screen.
 */
#include "ui/app/app_routes.h"

#include "ui/agreement/agreement_page.h"
#include "ui/agreement/privacy_page.h"
#include "ui/ai/ai_page.h"
#include "ui/app/app_registry.h"
#include "ui/app/route_error_page.h"
#include "ui/app/session_redirect.h"
#include "ui/auth/forgot_password_page.h"
#include "ui/auth/login_page.h"
#include "ui/auth/register_page.h"
#include "ui/auth/session_restore_page.h"
#include "ui/home/index_page.h"
#include "ui/kline/kline_page.h"
#include "ui/message/message_page.h"
#include "ui/ranking/ranking_page.h"
#include "ui/video/video_list_page.h"
#include "ui/widgets/code_finder.h"

#include "data/session/user_notifier.h"
#include "data/socket/socket_client.h"

namespace pq {

// The lambdas keep a bare pointer to the registry, so it must outlive the table and any copy of
// it.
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
  table.add(routes::home, [r](const RouteLocation &) { return new IndexPage(*r); });
  // A missing code or name becomes the empty text, so the screen opens either way.
  table.add(routes::ai, [r](const RouteLocation &l) {
    const AiRouteArgs args = aiRouteArgs(l);
    return new AiPage(r->api(), args.code.value_or(QString()), args.name.value_or(QString()));
  });
  // The return type is spelled out because the two branches return different widget classes, from
  // which a lambda cannot deduce one type. A rejected code is cut to 40 characters before it goes
  // into the error text.
  table.add(routes::kline, [r](const RouteLocation &l) -> QWidget * {
    const KLineRouteArgs args = klineRouteArgs(l);
    // Only codes of the known forms reach the screen and the server.
    if (!KLinePage::isKnownCode(args.code))
      return new RouteErrorPage(QStringLiteral("无效的代码: ") + args.code.left(40));
    KLinePageDeps deps;
    deps.client = &r->socketClient();
    deps.connection = &r->socketConnection();
    deps.quotes = &r->quoteService();
    deps.watchlist = &r->watchlistProvider();
    deps.broadcasts = &r->marketBroadcastNotice();
    // A function rather than a number, so each call reads the user of that moment. It gives 0 when
    // there is no user information or no id.
    deps.personId = [r]() -> std::int64_t {
      const auto &user = r->user().state().userInfo();
      return user ? user->personId.value_or(0) : 0;
    };
    auto *page = new KLinePage(deps, args.code, args.name);
    // Type-to-open works on the chart as on the home screen.
    CodeFinder::install(page, StockSearchSource::fromApi(r->api()), r->codeIndex());
    return page;
  });
  table.add(routes::message,
            [r](const RouteLocation &) { return new MessagePage(r->api(), r->socketClient()); });
  table.add(routes::ranking,
            [r](const RouteLocation &) { return new RankingPage(r->api(), r->user()); });
  table.add(routes::video, [r](const RouteLocation &) {
    return new VideoListPage(r->api(), r->user(), r->pictures());
  });
  table.add(routes::agreement, [](const RouteLocation &) { return new AgreementPage; });
  table.add(routes::privacy, [](const RouteLocation &) { return new PrivacyPage; });
  return table;
}

}  // namespace pq
