#pragma once

#include <QString>

#include <boost/json/value.hpp>

#include <optional>

namespace pq {

// The store's form of a code: the lower-case market prefix and the digits
// (bare digits get the market `ensureServerCode` gives them), or the
// lower-cased futures code ("qh:...").
QString normalizeCode(const QString &code);

// The form sent to the server: a lower-case market prefix and six digits;
// futures and unknown codes come back trimmed.
QString ensureServerCode(const QString &code);

// Whether the code is a market index: Shanghai's 000xxx (sh000001 上证指数,
// not sz000001, a bank) and Shenzhen's 399xxx. An index has a chart and a
// quote but no company behind it (no profile).
bool isIndexCode(const QString &code);

// Store key: store code, "_", level; the level alone for an empty store code.
// Without a code the active code is used.
QString getChanDataKey(const std::optional<QString> &code, const QString &level,
                       const QString &activeCode);

// A body that arrives as JSON text ("[..." or "{...") decoded; anything else,
// or text that does not decode, unchanged.
boost::json::value ensureParsed(const boost::json::value &body);

// The same without copying a body that needs no decoding: returns `body`
// itself, or `storage` holding the decoded value.
const boost::json::value &ensureParsed(const boost::json::value &body, boost::json::value &storage);

}  // namespace pq
