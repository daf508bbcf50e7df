#include "wire/log.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <memory>

namespace pq {
namespace {

void writeStderr(const QString &line) {
  const QByteArray bytes = line.toUtf8();
  std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
  std::fputc('\n', stderr);
}

LogSink &sink() {
  static LogSink s = writeStderr;
  return s;
}

std::unique_ptr<QFile> &logFile() {
  static std::unique_ptr<QFile> f;
  return f;
}

}  // namespace

void logLine(const QString &line) {
  if (sink()) sink()(line);
  if (auto &f = logFile()) {
    const QByteArray stamp = QDateTime::currentDateTime().toString(Qt::ISODateWithMs).toUtf8();
    f->write(stamp + ' ' + line.toUtf8() + '\n');
    f->flush();
  }
}

LogSink setLogSink(LogSink s) {
  LogSink previous = std::move(sink());
  sink() = std::move(s);
  return previous;
}

bool logToFile(const QString &path) {
  // The log names codes and screens the user opened: owner-only, like the
  // folder it sits in.
  const QString folder = QFileInfo(path).absolutePath();
  QDir().mkpath(folder);
  QFile::setPermissions(folder,
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  auto f = std::make_unique<QFile>(path);
  if (!f->open(QIODevice::Append | QIODevice::Text)) return false;
  f->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  logFile() = std::move(f);
  return true;
}

}  // namespace pq
