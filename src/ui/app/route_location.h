#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace pq {

// A location such as "/kline?code=sh600519&name=贵州茅台" split into its path
// and its query values (decoded, in their order).
struct RouteLocation {
  QString location;  // as asked for
  QString path;      // "/" when empty
  std::vector<std::pair<QString, QString>> query;

  // The first value of a query key, or none when the key is missing.
  std::optional<QString> queryValue(const QString &key) const;
};

RouteLocation parseRouteLocation(const QString &location);

// Parameters of "/kline": a missing "code" becomes the empty text; "name"
// may be missing.
struct KLineRouteArgs {
  QString code;
  std::optional<QString> name;
  bool operator==(const KLineRouteArgs &) const = default;
};
KLineRouteArgs klineRouteArgs(const RouteLocation &location);
// The location of a code's chart screen. Codes and names come from outside
// (routes, search, the watchlist): they go in percent-encoded, so no text
// can add or change a query value.
QString klineLocation(const QString &code, const std::optional<QString> &name = std::nullopt);

// Parameters of "/ai": both may be missing.
struct AiRouteArgs {
  std::optional<QString> code;
  std::optional<QString> name;
  bool operator==(const AiRouteArgs &) const = default;
};
AiRouteArgs aiRouteArgs(const RouteLocation &location);
// The location of the AI analysis of a code, both values percent-encoded.
QString aiLocation(const QString &code, const QString &name);

}  // namespace pq
