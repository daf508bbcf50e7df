#pragma once

#include <QString>

#include <stdexcept>

namespace pq {

// A failed operation whose text is meant for the user (the server's message
// or a fixed Chinese text); screens show it after removing "Exception: ".
class UserFacingError : public std::runtime_error {
 public:
  explicit UserFacingError(const QString &text)
      : std::runtime_error(text.toStdString()), _text(text) {}
  const QString &text() const { return _text; }

 private:
  QString _text;
};

// No reply came within the request's time limit.
class RequestTimeoutError : public UserFacingError {
 public:
  using UserFacingError::UserFacingError;
};

// The message could not be sent because the channel is not open.
class NotConnectedError : public UserFacingError {
 public:
  using UserFacingError::UserFacingError;
};

// A call was given an argument it cannot accept (`name` says which).
class ArgumentError : public UserFacingError {
 public:
  ArgumentError(const QString &name, const QString &message)
      : UserFacingError(message), _name(name) {}
  const QString &name() const { return _name; }

 private:
  QString _name;
};

// The text of any caught exception, for log lines.
inline QString errorText(const std::exception &e) {
  if (auto *u = dynamic_cast<const UserFacingError *>(&e)) return u->text();
  return QString::fromUtf8(e.what());
}

}  // namespace pq
