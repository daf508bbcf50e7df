#pragma once

#include <QDialog>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QLineEdit;
class QVBoxLayout;

namespace pq {

// The price alert dialog of one code: "价格预警 - " + name (or code),
// "当前价" when a price is known, and the rows "↑ 最大价" ("up") and "↓ 最小价"
// ("down"), each with a price input, "设置" and, for a level that exists, a
// delete button; the levels are read from AlertService each time the rows
// are drawn. Deletes itself when closed.
class KLineAlertPanel : public QDialog {
  Q_OBJECT
 public:
  // `onAlertsChanged` runs after every level written (the screen reloads
  // the chart's alert lines); may be empty.
  KLineAlertPanel(QWidget *parent, QString code, QString name, double dayPrice,
                  std::function<void()> onAlertsChanged);

  const QString &code() const { return _code; }
  // The input of the "up" or "down" row.
  QLineEdit *input(const QString &type) const;

  // "设置" of a row: the trimmed input as a number above 0 is written, the
  // rows redrawn and the chart reloaded; anything else changes nothing.
  QCoro::Task<void> applyInput(QString type);
  // The row's delete: clears the input and removes the level.
  QCoro::Task<void> deleteLevel(QString type);
  // Draws the rows again from what is stored.
  void redraw();

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  QWidget *_row(const QString &type, std::optional<double> level);

  QString _code;
  std::function<void()> _onAlertsChanged;
  QVBoxLayout *_rows;
  bool _busy = false;
};

// Opens the dialog window-modally over `context`'s window and gives it.
KLineAlertPanel *showAlertPanel(QWidget *context, const QString &code, const QString &name,
                                double dayPrice, std::function<void()> onAlertsChanged);

}  // namespace pq
