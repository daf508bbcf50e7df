#pragma once

#include <QStringList>

namespace pqs {

// `pelloq-server admin SUBCOMMAND …`: operator actions on a data directory,
// without the channels. A running server on the same directory notices them
// through the operator events table. Returns the process exit code (2 for a
// usage error).
int runAdminCommand(const QStringList &arguments);

QString adminUsage();

}  // namespace pqs
