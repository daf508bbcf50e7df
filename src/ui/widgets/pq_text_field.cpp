/*
 * Wraps a QLineEdit with a label and an optional trailing action, configured once from the
 * options. The edit holds the text and the echo mode, so the wrapper keeps no copies that could
 * drift. Changing the obscured state updates the echo mode, the input hints and the eye icon
 * together. The edit's text changes and the action's triggers are passed on as this widget's
 * signals.
 */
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
  // Twice the pixels with a ratio of 2: drawing uses 20 x 20 coordinates and stays sharp on dense
  // screens.
  QPixmap pm(QSize(s, s) * 2);
  pm.setDevicePixelRatio(2);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(PqColors::textWeak(), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  QPainterPath eye;
  eye.moveTo(2, 10);
  // A control point at 1.5 lifts the lid to y = 5.75 at its middle; the lower one mirrors it at
  // 14.25.
  eye.quadTo(10, 1.5, 18, 10);
  eye.quadTo(10, 18.5, 2, 10);
  p.drawPath(eye);
  p.drawEllipse(QPointF(10, 10), 2.8, 2.8);
  if (crossed) p.drawLine(QPointF(3.5, 16.5), QPointF(16.5, 3.5));
  return QIcon(pm);
}

// These hints steer the on-screen keyboard; no validator is set, so they do not check typed text.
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
    : QWidget(parent), _passwordToggle(options.passwordToggle) {
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  _label = new QLabel(options.label, this);
  _label->setProperty(kTextStyleProperty, "fieldLabel");
  // A hidden label takes no room in the layout, so neither it nor the gap of 8 remains.
  _label->setVisible(!options.label.isEmpty());
  _edit = new QLineEdit(this);
  _edit->setPlaceholderText(options.hint);
  // Zero or less keeps QLineEdit's own limit.
  if (options.maxLength > 0) _edit->setMaxLength(options.maxLength);
  _edit->setInputMethodHints(hintsFor(options.keyboard));
  _label->setBuddy(_edit);
  layout->addWidget(_label);
  layout->addWidget(_edit);
  // Must follow setInputMethodHints() above, which would otherwise overwrite the secrecy flags
  // added here. The action does not exist yet, so the icon refresh does nothing this time.
  setObscured(options.obscured);

  if (_passwordToggle) {
    _trailing = _edit->addAction(eyeIcon(!isObscured()), QLineEdit::TrailingPosition);
    // Connected before trailingTriggered, so listeners to that signal already see the new obscured
    // state.
    connect(_trailing, &QAction::triggered, this, [this] { setObscured(!isObscured()); });
  } else if (!options.trailingIcon.isNull()) {
    _trailing = _edit->addAction(options.trailingIcon, QLineEdit::TrailingPosition);
  }
  if (_trailing) connect(_trailing, &QAction::triggered, this, &PqTextField::trailingTriggered);
  // Also fires when setText() changes the text, not just on typing.
  connect(_edit, &QLineEdit::textChanged, this, &PqTextField::textChanged);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QString PqTextField::text() const {
  return _edit->text();
}

void PqTextField::setText(const QString &text) {
  _edit->setText(text);
}

bool PqTextField::isObscured() const {
  return _edit->echoMode() == QLineEdit::Password;
}

void PqTextField::setObscured(bool obscured) {
  _edit->setEchoMode(obscured ? QLineEdit::Password : QLineEdit::Normal);
  // Hidden text is a secret: no prediction or history from input methods.
  const Qt::InputMethodHints secret =
      Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText;
  // The keyboard hints from hintsFor() contain none of these flags, so revealing the text removes
  // just what hiding added and keeps, say, digits only.
  _edit->setInputMethodHints(obscured ? _edit->inputMethodHints() | secret
                                      : _edit->inputMethodHints() & ~secret);
  _refreshToggleIcon();
}

void PqTextField::_refreshToggleIcon() {
  // The eye shows what a tap does: open eye to reveal hidden text.
  if (_passwordToggle && _trailing) _trailing->setIcon(eyeIcon(!isObscured()));
}

void PqTextField::changeEvent(QEvent *event) {
  // A theme change restyles the application; the drawn icon follows.
  if (event->type() == QEvent::StyleChange || event->type() == QEvent::PaletteChange)
    _refreshToggleIcon();
  QWidget::changeEvent(event);
}

}  // namespace pq
