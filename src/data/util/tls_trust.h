#pragma once

#include <QSslConfiguration>
#include <QString>

namespace pq {

// The system store plus `caFile` (PEM, may be empty), peers always verified:
// every secure connection of the client (channels, uploads, pictures) trusts
// exactly this.
QSslConfiguration trustedSslConfiguration(const QString &caFile);

}  // namespace pq
