#pragma once

#include <QString>
#include <QStringList>

namespace pqtest {

// Collects log lines for the life of the object (restores the previous sink).
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture &) = delete;
  LogCapture &operator=(const LogCapture &) = delete;

  const QStringList &lines() const { return _lines; }
  bool contains(const QString &fragment) const;
  void clear() { _lines.clear(); }

 private:
  QStringList _lines;
  void *_previous;
};

}  // namespace pqtest
