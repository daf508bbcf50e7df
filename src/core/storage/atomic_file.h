#pragma once

#include <QFileDevice>
#include <QString>

#include <optional>
#include <string_view>

namespace pq {

// Replaces `path` whole (temporary file, then rename), creating its folder:
// a crash leaves either the old or the new content. With `permissions` the
// temporary file is narrowed before anything is written into it. Gives the
// error text, or an empty text on success.
QString writeFileAtomically(const QString &path, std::string_view content,
                            std::optional<QFileDevice::Permissions> permissions = std::nullopt);

}  // namespace pq
