#pragma once

#include <QByteArray>
#include <QColor>
#include <QProcess>
#include <QProcessEnvironment>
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

// What a program said by the time it ended: its exit code (-1 when it
// crashed or was killed at the time limit) and its two outputs.
struct ProgramRun {
  int exitCode = -1;
  QString out;
  QString err;
};

// Waits for the started `process` to end, killing it after `timeoutMs`.
ProgramRun finishProgram(QProcess &process, int timeoutMs);
// Runs `program` with nothing on its input.
ProgramRun runProgram(const QString &program, const QStringList &args, int timeoutMs = 60000,
                      const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment());

}  // namespace pqtest
