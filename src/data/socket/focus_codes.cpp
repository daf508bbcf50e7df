#include "data/socket/focus_codes.h"

#include "data/store/code_forms.h"

namespace pq {

bool sameFocusInstrument(const QString &a, const QString &b) {
  // With the market: sh000001 and sz000001 are different instruments.
  return normalizeCode(a) == normalizeCode(b);
}

bool shouldRestoreStockFocusAfterDataAuth(const QString &code) {
  const QString storeCode = normalizeCode(code);
  return !storeCode.isEmpty() && !storeCode.startsWith(QLatin1String("qh:"));
}

}  // namespace pq
