#pragma once

#include <QString>

namespace pqs {

class AccountStore;
class ServerDatabase;

// Fills a fresh data directory once, so that a first demo shows every
// screen with content: broadcasts (some with pictures), more than a page of
// videos, an invitation ranking and a welcome message to the demo account.
bool seedContent(ServerDatabase &db, AccountStore &accounts, const QString &dataDir,
                 const QString &demoPhone, QString *error);

}  // namespace pqs
