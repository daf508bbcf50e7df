/*
 * Reads, writes and copies the preferences through one table that ties each JSON key to its switch
 * and to the matching optional in Changes. Reading, writing and copying loop over that same table,
 * so they cannot disagree about a key or its field.
 */
#include "data/notifications/desktop_notification_preferences.h"

#include "wire/models/json_read.h"

namespace pq {
namespace {

// Each field with its key, in the stored order.
using Field = bool DesktopNotificationPreferences::*;
using Change = std::optional<bool> DesktopNotificationPreferences::Changes::*;
struct Key {
  const char *name;
  Field field;
  Change change;
};
using P = DesktopNotificationPreferences;
using C = DesktopNotificationPreferences::Changes;
// A new switch needs a row here: without one it keeps its default on reading, is left out of
// toJson and is ignored by copyWith.
constexpr Key kKeys[] = {
    {"pricePopupEnabled", &P::pricePopupEnabled, &C::pricePopupEnabled},
    {"priceSoundEnabled", &P::priceSoundEnabled, &C::priceSoundEnabled},
    {"priceContinuousEnabled", &P::priceContinuousEnabled, &C::priceContinuousEnabled},
    {"marketBroadcastEnabled", &P::marketBroadcastEnabled, &C::marketBroadcastEnabled},
    {"marketBroadcastPopupEnabled", &P::marketBroadcastPopupEnabled,
     &C::marketBroadcastPopupEnabled},
    {"marketBroadcastSoundEnabled", &P::marketBroadcastSoundEnabled,
     &C::marketBroadcastSoundEnabled},
    {"marketBroadcastShowContent", &P::marketBroadcastShowContent, &C::marketBroadcastShowContent},
};

}  // namespace

DesktopNotificationPreferences DesktopNotificationPreferences::fromJson(
    const boost::json::object &o) {
  DesktopNotificationPreferences p;
  // The fallback is the fresh object's own member value, so the defaults are set in the struct
  // alone.
  for (const auto &k : kKeys) p.*k.field = json::boolean(o, k.name, p.*k.field);
  return p;
}

boost::json::object DesktopNotificationPreferences::toJson() const {
  boost::json::object o;
  for (const auto &k : kKeys) o[k.name] = this->*k.field;
  return o;
}

DesktopNotificationPreferences DesktopNotificationPreferences::copyWith(
    const Changes &changes) const {
  DesktopNotificationPreferences p = *this;
  // The test is for presence, not value: an optional holding false still switches the field off.
  for (const auto &k : kKeys)
    if (const auto &v = changes.*k.change) p.*k.field = *v;
  return p;
}

}  // namespace pq
