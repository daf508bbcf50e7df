#pragma once

#include <QSslConfiguration>
#include <QString>

namespace pq {

// The system's trusted certificates plus those of `caFile` (PEM; none when
// empty), with the peer verified. Every connection of the client to its
// server and media uses it.
QSslConfiguration trustedSslConfiguration(const QString &caFile);

}  // namespace pq
