#pragma once

#include <QIcon>
#include <QWidget>

class QAction;
class QLabel;
class QLineEdit;

namespace pq {

enum class PqKeyboardKind { text, phone, number, email, url };

struct PqTextFieldOptions {
  QString label{};
  QString hint{};
  bool obscured = false;
  PqKeyboardKind keyboard = PqKeyboardKind::text;
  int maxLength = 0;            // 0: no limit; no counter is shown either way
  QIcon trailingIcon{};         // optional button at the end of the input
  bool passwordToggle = false;  // an eye button that shows or hides the text
};

// A label above a filled single-line input with a hint.
class PqTextField : public QWidget {
  Q_OBJECT
 public:
  explicit PqTextField(const PqTextFieldOptions &options, QWidget *parent = nullptr);

  QLineEdit *lineEdit() const { return _edit; }
  QLabel *label() const { return _label; }
  QAction *trailingAction() const { return _trailing; }
  QString text() const;
  void setText(const QString &text);
  bool isObscured() const;
  void setObscured(bool obscured);

 Q_SIGNALS:
  void textChanged(const QString &text);
  void trailingTriggered();

 protected:
  void changeEvent(QEvent *event) override;

 private:
  void _refreshToggleIcon();

  QLabel *_label;
  QLineEdit *_edit;
  QAction *_trailing = nullptr;
  bool _passwordToggle = false;
};

}  // namespace pq
