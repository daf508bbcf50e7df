#include "server/app/server_options.h"
#include "server/services/account_service.h"
#include "server/services/broadcast_service.h"
#include "server/services/content_common.h"
#include "server/services/content_seed.h"
#include "server/services/favorites_service.h"
#include "server/services/message_service.h"
#include "server/services/operator_events.h"
#include "server/services/service_context.h"
#include "server/services/upload_service.h"
#include "server/services/video_service.h"

namespace pqs {

std::unique_ptr<QObject> installContentServices(ServiceContext &context, QString *error) {
  // Owner of the content services; each registers its handlers on construction.
  auto owner = std::make_unique<QObject>();
  const QString &dataDir = context.options.dataDir;
  QByteArray secret;
  if (!ensureContentSchema(context.db, error) ||
      !UploadService::loadSecret(dataDir, &secret, error) ||
      !seedContent(context.db, context.accounts, dataDir, context.options.demoPhone, error)) {
    *error = QStringLiteral("content services unavailable: %1").arg(*error);
    return nullptr;
  }
  new UploadService(context.channels, context.mediaHttp, context.accounts, dataDir,
                    std::move(secret), owner.get());
  new FavoritesService(context.channels, context.subscriptions, context.market, owner.get());
  new AccountService(context.channels, context.db, context.accounts, dataDir, owner.get());
  new MessageService(context.channels, context.db, owner.get());
  new BroadcastService(context.channels, context.db, context.mediaHttp, owner.get());
  new VideoService(context.channels, context.db, context.accounts, context.mediaHttp, dataDir,
                   owner.get());
  new OperatorEvents(context.channels, context.db, 500, owner.get());
  return owner;
}

}  // namespace pqs
