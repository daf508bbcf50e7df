#include "core/service_context.h"

namespace pqs {

std::unique_ptr<QObject> installContentServices(ServiceContext &) {
  // Owner of the content services; each registers its handlers on construction.
  return std::make_unique<QObject>();
}

}  // namespace pqs
