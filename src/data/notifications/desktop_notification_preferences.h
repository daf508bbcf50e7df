#pragma once

#include <boost/json/object.hpp>

#include <optional>

namespace pq {

// How the desktop client draws attention to price alerts and new market
// broadcasts. Kept on this device only.
struct DesktopNotificationPreferences {
  bool pricePopupEnabled = true;
  bool priceSoundEnabled = false;
  // Remind again every 3 minutes while an alert stays triggered.
  bool priceContinuousEnabled = true;
  bool marketBroadcastEnabled = true;
  bool marketBroadcastPopupEnabled = true;
  bool marketBroadcastSoundEnabled = false;
  bool marketBroadcastShowContent = true;

  // The fields copyWith replaces; the others are kept.
  struct Changes {
    std::optional<bool> pricePopupEnabled = std::nullopt;
    std::optional<bool> priceSoundEnabled = std::nullopt;
    std::optional<bool> priceContinuousEnabled = std::nullopt;
    std::optional<bool> marketBroadcastEnabled = std::nullopt;
    std::optional<bool> marketBroadcastPopupEnabled = std::nullopt;
    std::optional<bool> marketBroadcastSoundEnabled = std::nullopt;
    std::optional<bool> marketBroadcastShowContent = std::nullopt;
  };

  // A missing or null key takes its default; any value other than a boolean
  // throws JsonTypeError.
  static DesktopNotificationPreferences fromJson(const boost::json::object &obj);
  // The seven keys in the order of the fields.
  boost::json::object toJson() const;
  DesktopNotificationPreferences copyWith(const Changes &changes) const;

  bool operator==(const DesktopNotificationPreferences &) const = default;
};

}  // namespace pq
