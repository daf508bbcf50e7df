#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <ctime>

namespace pqtest {

// Sets the process's time zone for the life of the object.
class ZoneOverride {
 public:
  explicit ZoneOverride(const char *zone)
      : _old(qgetenv("TZ")), _had(qEnvironmentVariableIsSet("TZ")) {
    qputenv("TZ", zone);
    tzset();
  }
  ~ZoneOverride() {
    if (_had)
      qputenv("TZ", _old);
    else
      qunsetenv("TZ");
    tzset();
  }
  ZoneOverride(const ZoneOverride &) = delete;
  ZoneOverride &operator=(const ZoneOverride &) = delete;

 private:
  QByteArray _old;
  bool _had;
};

}  // namespace pqtest
