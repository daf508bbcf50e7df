#include "data/socket/focus_codes.h"

#include "data/store/code_forms.h"

namespace pq {

QString focusComparisonForm(const QString &code) {
  const QString trimmed = code.trimmed();
  const QString lower = trimmed.toLower();
  if (lower.startsWith(QLatin1String("qh:"))) return lower;
  for (const char *prefix : {"sh", "sz", "bj", "hf"}) {
    if (trimmed.startsWith(QLatin1String(prefix), Qt::CaseInsensitive))
      return trimmed.mid(2).trimmed();
  }
  return trimmed;
}

bool sameFocusInstrument(const QString &a, const QString &b) {
  return focusComparisonForm(a) == focusComparisonForm(b);
}

bool shouldRestoreStockFocusAfterDataAuth(const QString &code) {
  const QString storeCode = normalizeCode(code);
  return !storeCode.isEmpty() && !storeCode.startsWith(QLatin1String("qh:"));
}

}  // namespace pq
