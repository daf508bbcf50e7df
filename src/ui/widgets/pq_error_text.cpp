/*
 * Readies an exception's text for display by cutting one leading prefix: "Exception: timed out"
 * becomes "timed out"; later matches stay.
 */
#include "ui/widgets/pq_error_text.h"

#include "data/socket/user_facing_error.h"

namespace pq {

QString stripExceptionPrefix(QString text) {
  static const QString prefix = QStringLiteral("Exception: ");
  if (text.startsWith(prefix)) text.remove(0, prefix.size());
  return text;
}

QString authErrorText(const std::exception &error) {
  return stripExceptionPrefix(errorText(error));
}

}  // namespace pq
