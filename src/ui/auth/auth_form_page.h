#pragma once

#include "ui/auth/auth_gateway.h"
#include "ui/widgets/pq_error_text.h"

#include <QString>
#include <QWidget>

#include <exception>
#include <functional>
#include <initializer_list>
#include <memory>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace pq {

class PqTextField;

// The phone field every sign-in screen starts with.
PqTextField *makePhoneField(QWidget *parent);
// An obscured field of at most 100 characters with its own eye button.
PqTextField *makePasswordField(const QString &label, const QString &hint, QWidget *parent);
// A row of plain text followed by accent links; a link's target is the
// location it opens.
QLabel *makeLinkLabel(const QString &html, QWidget *parent);
QString linkHtml(const QString &location, const QString &text);
QPushButton *makeTextButton(const QString &text, QWidget *parent);

// Navigation through the shell's root navigator; nothing without one.
void pushLocation(const QString &location);
void goLocation(const QString &location);
void popLocation();

// The frame the sign-in screens share: a scrollable column at most 400 wide
// in the middle of the window, under an optional bar with a back button and
// a title.
class AuthFormPage : public QWidget {
  Q_OBJECT

 public:
  AuthGateway &gateway() const { return *_gateway; }
  // For coroutines that must keep the gateway alive across their waits.
  std::shared_ptr<AuthGateway> gatewayRef() const { return _gateway; }
  QVBoxLayout *form() const { return _form; }
  QLabel *titleLabel() const { return _title; }

 protected:
  AuthFormPage(std::shared_ptr<AuthGateway> gateway, const QString &title, QWidget *parent);

  void toast(const QString &text);
  // Enter in any of these fields runs `submit`.
  void submitOnEnter(std::initializer_list<PqTextField *> fields, std::function<void()> submit);
  void keyPressEvent(QKeyEvent *event) override;

 private:
  std::shared_ptr<AuthGateway> _gateway;
  QVBoxLayout *_form;
  QLabel *_title = nullptr;
};

}  // namespace pq
