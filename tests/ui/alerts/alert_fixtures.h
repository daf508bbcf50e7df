#pragma once

#include "wire/models/price_alert.h"

namespace pqtest {

// An alert as the dialogs get it from storage.
inline pq::PriceAlert makeAlert(const char *id, const char *code, const char *type, double price,
                                bool enabled = true) {
  pq::PriceAlert a;
  a.id = QString::fromUtf8(id);
  a.code = QString::fromUtf8(code);
  a.type = QString::fromUtf8(type);
  a.price = price;
  a.enabled = enabled;
  return a;
}

}  // namespace pqtest
