#include "wire/log.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

struct FileLog {
  QString path;
  qint64 rotateAt = 0;
  std::unique_ptr<QFile> file;
};

std::optional<FileLog> &fileLog() {
  static std::optional<FileLog> f;
  return f;
}

// Opens for appending without following a link: a link planted in the
// log's place is removed (the link, not its target) and a regular file made.
std::unique_ptr<QFile> openPrivate(const QString &path) {
  const QByteArray native = QFile::encodeName(path);
  const int flags = O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC;
  int fd = ::open(native.constData(), flags, 0600);
  if (fd < 0 && errno == ELOOP) {
    writeStderr(QStringLiteral("[App] 日志文件是符号链接, 已换成普通文件: ") + path);
    ::unlink(native.constData());
    fd = ::open(native.constData(), flags | O_EXCL, 0600);
  }
  if (fd < 0) return nullptr;
  ::fchmod(fd, 0600);
  auto f = std::make_unique<QFile>();
  if (!f->open(fd, QIODevice::Append | QIODevice::Text, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    return nullptr;
  }
  return f;
}

void rotate(FileLog &log) {
  log.file.reset();
  const auto old = [&](int i) { return log.path + QLatin1Char('.') + QString::number(i); };
  QFile::remove(old(kLogKeptOldFiles));
  for (int i = kLogKeptOldFiles - 1; i >= 1; --i) QFile::rename(old(i), old(i + 1));
  QFile::rename(log.path, old(1));
  log.file = openPrivate(log.path);
}

}  // namespace

void logLine(const QString &line) {
  if (sink()) sink()(line);
  auto &log = fileLog();
  if (!log || !log->file) return;
  const QByteArray stamp = QDateTime::currentDateTime().toString(Qt::ISODateWithMs).toUtf8();
  const QByteArray text = stamp + ' ' + line.toUtf8() + '\n';
  // A file never grows past its limit (unless one line alone is longer).
  if (log->file->size() > 0 && log->file->size() + text.size() > log->rotateAt) rotate(*log);
  if (!log->file) return;
  log->file->write(text);
  log->file->flush();
}

LogSink setLogSink(LogSink s) {
  LogSink previous = std::move(sink());
  sink() = std::move(s);
  return previous;
}

bool logToFile(const QString &path, qint64 rotateAt) {
  // The log names codes and screens the user opened: owner-only, like the
  // folder it sits in.
  const QString folder = QFileInfo(path).absolutePath();
  QDir().mkpath(folder);
  QFile::setPermissions(folder,
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  auto f = openPrivate(path);
  if (!f) return false;
  fileLog() = FileLog{path, rotateAt, std::move(f)};
  return true;
}

}  // namespace pq
