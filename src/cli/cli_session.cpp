/*
 * Signs a user in from a terminal or a pipe, and brings a stored session back for other commands.
 * A sign-in runs in a fixed order on one connection: fetch the image code, save its picture, read
 * the code, then the password, sign in, and last store the token and the phone. Prompts go to
 * standard error and the picture's path to printOut, so a script can pick up the path and answer.
 * Errors caught on the way are printed and become exit code 1.
 */
#include "cli/cli_session.h"

#include "cli/cli_output.h"
#include "core/storage/private_files.h"
#include "core/storage/storage_service.h"
#include "data/session/user_notifier.h"
#include "data/socket/user_facing_error.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>

#include <termios.h>
#include <unistd.h>

#include <iostream>
#include <string>

namespace pq::cli {
namespace {

QString readLine() {
  std::string line;
  if (!std::getline(std::cin, line)) return {};
  return QString::fromStdString(line).trimmed();
}

// Read from the terminal with echo off, so the password never shows.
QString readPassword() {
  // The variable wins even on a terminal; set but empty, it counts as unset and the password is
  // read.
  const QString fromEnv = QProcessEnvironment::systemEnvironment().value("PELLOQ_PASSWORD");
  if (!fromEnv.isEmpty()) return fromEnv;
  termios saved{};
  // Piped input is no terminal: its line is read without a prompt and without touching terminal
  // modes.
  const bool tty = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved) == 0;
  if (tty) {
    std::cerr << "Password: " << std::flush;
    termios quiet = saved;
    quiet.c_lflag &= ~tcflag_t(ECHO);
    // TCSAFLUSH also drops input typed before echo went off, so it cannot end up in the password.
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  std::string line;
  std::getline(std::cin, line);
  if (tty) {
    // The mode belongs to the terminal, not to this process: left quiet, it would hide what the
    // user types after exit.
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    std::cerr << std::endl;
  }
  // Only the line end goes: blanks may belong to the password.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return QString::fromStdString(line);
}

// Judged by the leading bytes, except for SVG, whose tag may follow an XML header.
QString pictureSuffix(const QByteArray &bytes) {
  if (bytes.startsWith("\x89PNG")) return QStringLiteral(".png");
  if (bytes.startsWith("\xFF\xD8")) return QStringLiteral(".jpg");
  if (bytes.startsWith("GIF8")) return QStringLiteral(".gif");
  if (bytes.startsWith("BM")) return QStringLiteral(".bmp");
  if (bytes.contains("<svg")) return QStringLiteral(".svg");
  return QStringLiteral(".img");
}

}  // namespace

QCoro::Task<int> runLogin(SocketClient &client, QString phone, QString pictureDir) {
  // A stored session restored on connecting would make the sign-in below
  // reconnect, voiding the image code fetched on the first connection. It
  // stays stored (the window's client keeps using it) until this sign-in
  // has succeeded and replaces it.
  client.setStoredSessionUse(false);

  QString picturePath;
  try {
    auto fetch = client.getImageCode();
    const QString encoded = co_await fetch;
    const QByteArray picture = QByteArray::fromBase64(encoded.toLatin1());
    QDir().mkpath(pictureDir);
    picturePath = QDir(pictureDir).filePath(QStringLiteral("image-code") + pictureSuffix(picture));
    // Closed at the end of the try block, so the picture is complete on disk before its path is
    // printed.
    QFile file(picturePath);
    // The permissions are set while the file is still empty, before the picture's bytes go in.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        !file.setPermissions(kOwnerOnlyFile) || file.write(picture) < 0) {
      printErr(QStringLiteral("cannot write %1: %2").arg(picturePath, file.errorString()));
      co_return 1;
    }
  } catch (const std::exception &e) {
    printErr(errorText(e));
    co_return 1;
  }
  printOut(QStringLiteral("image code picture: ") + picturePath);
  if (isatty(STDIN_FILENO)) std::cerr << "image code: " << std::flush;
  // Code and password both come through std::cin: piped input holds the code on its first line and
  // the password on its second.
  const QString imageCode = readLine();
  // Read: the picture has served its purpose.
  QFile::remove(picturePath);
  const QString password = readPassword();

  UserNotifier session(client);
  try {
    auto signIn = session.login(phone, password, imageCode);
    co_await signIn;
  } catch (const std::exception &e) {
    printErr(errorText(e));
    co_return 1;
  }
  const auto user = session.state().userInfo();
  if (!user) {
    printErr(QStringLiteral("sign-in accepted but no user was kept"));
    co_return 1;
  }
  // The session writes are not awaited by the holder; the process ends next.
  auto token = StorageService::set(StorageService::tokenKey, user->token);
  co_await token;
  auto lastPhone = StorageService::set(QStringLiteral("last_phone"), phone);
  co_await lastPhone;
  StorageService::flush();
  printOut(QStringLiteral("signed in: %1 (%2, %3 days left)")
               .arg(user->phone, user->levelLabel)
               .arg(user->daysLeft));
  co_return 0;
}

QCoro::Task<bool> restoreSession(SocketClient &client) {
  auto restoring = client.ensureLoggedIn();
  const bool restored = co_await restoring;
  if (restored) co_return true;
  switch (client.lastSessionRestore()) {
    case SocketClient::SessionRestore::noStoredSession:
      printErr(QStringLiteral("no session: sign in first with `pelloq-cli login PHONE`"));
      break;
    case SocketClient::SessionRestore::refused:
      printErr(
          QStringLiteral("the stored session was refused: sign in again with "
                         "`pelloq-cli login PHONE`"));
      break;
    // The restore has already given false here, so this pair shares the message that leaves the
    // stored session in place.
    case SocketClient::SessionRestore::restored:
    case SocketClient::SessionRestore::unreachable:
      printErr(QStringLiteral("cannot reach the server at %1 (the stored session is kept)")
                   .arg(client.controlUrl().toString()));
      break;
  }
  co_return false;
}

}  // namespace pq::cli
