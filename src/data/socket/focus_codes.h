#pragma once

#include <QString>

namespace pq {

// Whether two codes name the same instrument for the focus handshake.
bool sameFocusInstrument(const QString &a, const QString &b);

// After DataAuth the stock on screen is focused again; futures screens
// restore their own data.
bool shouldRestoreStockFocusAfterDataAuth(const QString &code);

}  // namespace pq
