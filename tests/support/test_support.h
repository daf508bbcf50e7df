#pragma once

#include <QByteArray>
#include <QColor>
#include <QSize>
#include <QString>
#include <QStringList>

namespace pqtest {

// A small picture of one colour, encoded as PNG.
QByteArray pngBytes(QColor colour, QSize size = {16, 12});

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
