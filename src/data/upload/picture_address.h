#pragma once

#include <QString>
#include <QUrl>

namespace pq {

// Where a picture path is shown from: an "http://" or "https://" address as
// it is; a path without a scheme ("/uploads/a.png") on the picture store's
// base address, which must be https. Empty for an empty path, any other
// scheme ("file:", "javascript:", "ftp:"), or a path with no usable base.
QUrl pictureAddress(const QString &path, const QString &storeBase);

// `text` as an address the client may fetch or open: an absolute http or
// https address with a host; empty for anything else (file:, other schemes,
// relative text), so a server-supplied address never reaches a local file or
// another program.
QUrl webAddress(const QString &text);

// An address as log lines and error texts may show it: without user info,
// query or fragment (a signed address's query is a credential).
QString redactedAddress(const QUrl &url);

// `text` with every spelling of `url` that carries a query replaced by the
// redacted form (network error strings quote the whole address).
QString redactAddressIn(QString text, const QUrl &url);

}  // namespace pq
