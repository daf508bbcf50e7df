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

  const QStringList &lines() const { return lines_; }
  bool contains(const QString &fragment) const;
  void clear() { lines_.clear(); }

 private:
  QStringList lines_;
  void *previous_;
};

}  // namespace pqtest
