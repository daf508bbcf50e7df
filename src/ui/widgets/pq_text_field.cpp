#include "ui/widgets/pq_text_field.h"

#include "ui/theme/app_theme.h"
#include "ui/theme/pq_palette.h"

#include <QAction>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace pq {
namespace {

// An eye, crossed out when the text is hidden, in the weakest text colour.
QIcon eyeIcon(bool crossed) {
  const int s = 20;
  QPixmap pm(QSize(s, s) * 2);
  pm.setDevicePixelRatio(2);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(PqColors::textWeak(), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  QPainterPath eye;
  eye.moveTo(2, 10);
  eye.quadTo(10, 1.5, 18, 10);
  eye.quadTo(10, 18.5, 2, 10);
  p.drawPath(eye);
  p.drawEllipse(QPointF(10, 10), 2.8, 2.8);
  if (crossed) p.drawLine(QPointF(3.5, 16.5), QPointF(16.5, 3.5));
  return QIcon(pm);
}

Qt::InputMethodHints hintsFor(PqKeyboardKind kind) {
  switch (kind) {
    case PqKeyboardKind::phone:
      return Qt::ImhDialableCharactersOnly;
    case PqKeyboardKind::number:
      return Qt::ImhDigitsOnly;
    case PqKeyboardKind::email:
      return Qt::ImhEmailCharactersOnly;
    case PqKeyboardKind::url:
      return Qt::ImhUrlCharactersOnly;
    case PqKeyboardKind::text:
      break;
  }
  return Qt::ImhNone;
}

}  // namespace

PqTextField::PqTextField(const PqTextFieldOptions &options, QWidget *parent)
    : QWidget(parent), passwordToggle_(options.passwordToggle) {
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  label_ = new QLabel(options.label, this);
  label_->setProperty(kTextStyleProperty, "fieldLabel");
  label_->setVisible(!options.label.isEmpty());
  edit_ = new QLineEdit(this);
  edit_->setPlaceholderText(options.hint);
  if (options.maxLength > 0) edit_->setMaxLength(options.maxLength);
  edit_->setInputMethodHints(hintsFor(options.keyboard));
  label_->setBuddy(edit_);
  layout->addWidget(label_);
  layout->addWidget(edit_);
  setObscured(options.obscured);

  if (passwordToggle_) {
    trailing_ = edit_->addAction(eyeIcon(!isObscured()), QLineEdit::TrailingPosition);
    connect(trailing_, &QAction::triggered, this, [this] { setObscured(!isObscured()); });
  } else if (!options.trailingIcon.isNull()) {
    trailing_ = edit_->addAction(options.trailingIcon, QLineEdit::TrailingPosition);
  }
  if (trailing_) connect(trailing_, &QAction::triggered, this, &PqTextField::trailingTriggered);
  connect(edit_, &QLineEdit::textChanged, this, &PqTextField::textChanged);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QString PqTextField::text() const {
  return edit_->text();
}

void PqTextField::setText(const QString &text) {
  edit_->setText(text);
}

bool PqTextField::isObscured() const {
  return edit_->echoMode() == QLineEdit::Password;
}

void PqTextField::setObscured(bool obscured) {
  edit_->setEchoMode(obscured ? QLineEdit::Password : QLineEdit::Normal);
  // Hidden text is a secret: no prediction or history from input methods.
  const Qt::InputMethodHints secret =
      Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText;
  edit_->setInputMethodHints(obscured ? edit_->inputMethodHints() | secret
                                      : edit_->inputMethodHints() & ~secret);
  refreshToggleIcon();
}

void PqTextField::refreshToggleIcon() {
  // The eye shows what a tap does: open eye to reveal hidden text.
  if (passwordToggle_ && trailing_) trailing_->setIcon(eyeIcon(!isObscured()));
}

void PqTextField::changeEvent(QEvent *event) {
  // A theme change restyles the application; the drawn icon follows.
  if (event->type() == QEvent::StyleChange || event->type() == QEvent::PaletteChange)
    refreshToggleIcon();
  QWidget::changeEvent(event);
}

}  // namespace pq
