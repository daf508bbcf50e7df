/*
 * Creates the market services as children of one plain QObject and returns it, so the caller ends
 * them all by destroying that object.
 */
#include "server/app/server_options.h"
#include "server/services/ai_analysis_service.h"
#include "server/services/catalog_service.h"
#include "server/services/futures_service.h"
#include "server/services/quote_service.h"
#include "server/services/service_context.h"

namespace pqs {

std::unique_ptr<QObject> installMarketServices(ServiceContext &context, QString *) {
  // Owner of the market services; each registers its handlers on construction.
  auto owner = std::make_unique<QObject>();
  new CatalogService(context.channels, context.db, context.market, context.clock, owner.get());
  // The service keeps references to these context members, so they must outlive the returned
  // owner.
  new FuturesService(context.channels, context.feed, context.clock, context.options.limits,
                     owner.get());
  new QuoteService(context.quoteHttp, context.market, context.clock, owner.get());
  new AiAnalysisService(context.channels, context.db, context.feed, context.market, context.clock,
                        owner.get());
  return owner;
}

}  // namespace pqs
