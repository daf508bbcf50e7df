#include "support/test_support.h"

#include "wire/log.h"

#include <QBuffer>
#include <QImage>

namespace pqtest {

QByteArray pngBytes(QColor colour, QSize size) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

LogCapture::LogCapture() {
  _previous = new pq::LogSink(pq::setLogSink([this](const QString &l) { _lines << l; }));
}

LogCapture::~LogCapture() {
  auto *prev = static_cast<pq::LogSink *>(_previous);
  pq::setLogSink(std::move(*prev));
  delete prev;
}

ProgramRun finishProgram(QProcess &process, int timeoutMs) {
  if (!process.waitForFinished(timeoutMs)) {
    process.kill();
    process.waitForFinished();
  }
  ProgramRun run;
  run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  run.out = QString::fromUtf8(process.readAllStandardOutput());
  run.err = QString::fromUtf8(process.readAllStandardError());
  return run;
}

ProgramRun runProgram(const QString &program, const QStringList &args, int timeoutMs,
                      const QProcessEnvironment &env) {
  QProcess process;
  process.setProcessEnvironment(env);
  process.start(program, args);
  process.closeWriteChannel();
  return finishProgram(process, timeoutMs);
}

bool LogCapture::contains(const QString &fragment) const {
  for (const auto &l : _lines)
    if (l.contains(fragment)) return true;
  return false;
}

}  // namespace pqtest
