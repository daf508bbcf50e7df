#pragma once

#include <QString>

namespace pq {

// The product name shown to users (window title, logo).
inline const QString appBrandName = QStringLiteral("Pelloq");

}  // namespace pq
