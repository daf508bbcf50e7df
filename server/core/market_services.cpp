#include "core/service_context.h"

namespace pqs {

std::unique_ptr<QObject> installMarketServices(ServiceContext &) {
  // Owner of the market services; each registers its handlers on construction.
  return std::make_unique<QObject>();
}

}  // namespace pqs
