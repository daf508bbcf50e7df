#pragma once

#include <QPushButton>

#include <functional>

class QVariantAnimation;

namespace pq {

// The full-width 48-high accent button. While busy it is disabled and shows a
// small white spinner in place of its text and icon.
class PqPrimaryButton : public QPushButton {
  Q_OBJECT
 public:
  static constexpr int kHeight = 48;
  static constexpr int kIconSize = 18;
  static constexpr int kIconGap = 8;
  static constexpr int kSpinnerSize = 20;

  explicit PqPrimaryButton(const QString &text, std::function<void()> onPressed = {},
                           QWidget *parent = nullptr);

  bool isBusy() const { return _busy; }
  void setBusy(bool busy);
  // Spinner angle in degrees, for tests and painting.
  qreal spinnerAngle() const { return _angle; }

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  bool _busy = false;
  bool _enabledWhenIdle = true;
  qreal _angle = 0;
  QVariantAnimation *_spin;
};

}  // namespace pq
