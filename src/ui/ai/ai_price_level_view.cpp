/*
 * Turns the loosely shaped JSON of an AI price level into ready display values. A missing, null or
 * wrongly typed field falls back to a default, so a partial level still yields a view. The type is
 * settled first, because the label, the colour and a missing title all derive from it.
 */
#include "ui/ai/ai_price_level_view.h"

#include "ui/theme/pq_palette.h"
#include "wire/models/json_read.h"

#include <QRegularExpression>

namespace pq {
namespace {

// A null under the first key counts as absent, so {"type": null, "Type": 2} yields the 2. Callers
// get either a non-null value or nullptr.
const boost::json::value *first(const boost::json::object &o, const char *a, const char *b) {
  const auto *v = o.if_contains(a);
  if (!v || v->is_null()) v = o.if_contains(b);
  return v && !v->is_null() ? v : nullptr;
}

QString textOf(const boost::json::value *v) {
  return v && v->is_string() ? json::fromUtf8(v->get_string()) : QString();
}

QString typeOf(const boost::json::value *v) {
  static const char *const names[] = {"Support", "Resistance", "BuyPoint", "SellPoint", "StopLoss"};
  if (v && v->is_string()) return json::fromUtf8(v->get_string());
  if (v && (v->is_int64() || v->is_uint64())) {
    // An integer indexes names, so 1 gives "Resistance". An unsigned value is mapped to -1, fails
    // the range check and ends as "Support", as 7 does.
    const auto n = v->is_int64() ? v->get_int64() : std::int64_t(-1);
    if (n >= 0 && n <= 4) return QString::fromLatin1(names[n]);
  }
  return QStringLiteral("Support");
}

}  // namespace

QString AiLevelView::priceText() const {
  return QString::number(price, 'f', 2) + QStringLiteral(" 元");
}

AiLevelView aiLevelView(const boost::json::object &level) {
  AiLevelView view;
  view.type = typeOf(first(level, "type", "Type"));
  struct Known {
    const char *type;
    const char *label;
    QRgb color;
  };
  static const Known known[] = {
      {"Support", "支撑", PqColors::riseRgb},  {"Resistance", "压力", PqColors::fallRgb},
      {"BuyPoint", "买点", PqColors::riseRgb}, {"SellPoint", "卖点", PqColors::fallRgb},
      {"StopLoss", "止损", PqColors::fallRgb},
  };
  // Set before the lookup so that a type outside the table keeps its own text and a neutral
  // colour.
  view.typeLabel = view.type;
  view.color = PqColors::textSecondary();
  for (const Known &k : known) {
    if (view.type == QLatin1String(k.type)) {
      view.typeLabel = QString::fromUtf8(k.label);
      view.color = QColor::fromRgba(k.color);
    }
  }
  const QString label = textOf(first(level, "label", "Label"));
  view.title = label.isEmpty() ? view.typeLabel + QStringLiteral("位") : label;
  if (const auto *p = first(level, "price", "Price"); p && p->is_number())
    view.price = p->to_number<double>();
  view.detail = textOf(first(level, "detail", "Detail"));
  return view;
}

QString aiSummaryText(const QString &summary) {
  // The + makes a whole run one match: "a\r\n\r\nb" becomes "a b", with a single space.
  static const QRegularExpression breaks(QStringLiteral("[\\r\\n]+"));
  return QString(summary).replace(breaks, QStringLiteral(" ")).trimmed();
}

}  // namespace pq
