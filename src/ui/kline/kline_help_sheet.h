#pragma once

#include "ui/kline/kline_help_content.h"

#include <QDialog>
#include <QPointer>

class QVariantAnimation;

namespace pq {

// The chart help, risen from the bottom of the window over a dimmed screen:
// window-modal, as tall as its content and never more than 85 % of the
// window. Escape, the close icon and a click on the dimmed screen close it.
class KLineHelpSheet : public QDialog {
  Q_OBJECT
 public:
  static constexpr double kMaxHeightFraction = 0.85;
  static constexpr int kMaxWidth = 720;
  static constexpr int kCornerRadius = 12;

  // Opens the sheet over context's window; it deletes itself when closed.
  static KLineHelpSheet *show(QWidget *context);

  explicit KLineHelpSheet(QWidget *parent);
  ~KLineHelpSheet() override;

  KLineHelpContent *content() const { return _content; }

 protected:
  void paintEvent(QPaintEvent *event) override;
  void showEvent(QShowEvent *event) override;
  void hideEvent(QHideEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  void _place();
  void _applyShape(int visibleHeight);

  KLineHelpContent *_content = nullptr;
  QPointer<QWidget> _host;             // the window the sheet rises over
  QPointer<QWidget> _scrim;            // dims that window while the sheet is open
  QVariantAnimation *_rise = nullptr;  // slides the sheet up when it opens
  QPoint _restingPos;                  // where the sheet stands once risen
};

}  // namespace pq
