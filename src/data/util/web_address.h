#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace pq {

// An address the client may fetch or open: an absolute http or https address
// with a host. Anything else (file:, other schemes, relative text) gives
// none, so a server-supplied address can never reach a local file or
// another program.
std::optional<QUrl> webAddress(const QString &text);

// The address as it may appear in a log line or on screen: scheme, host,
// port and path only. A signed address carries its credentials in the query,
// so the query (and any user info or fragment) is replaced by "?…".
QString displayAddress(const QString &text);

}  // namespace pq
