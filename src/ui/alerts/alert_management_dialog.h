#pragma once

#include "data/alerts/alert_status.h"

#include <QDialog>
#include <QSet>

#include <qcoro/qcorotask.h>

#include <vector>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace pq {

class AlertRow;

// The alert management dialog: every alert with its state at the current
// prices, triggered ones first; rows are selected by a click and deleted one
// by one or together. Works on its own copy of the list and never reloads it:
// deleting removes the alerts from storage, then from the copy.
class AlertDialog : public QDialog {
  Q_OBJECT
 public:
  AlertDialog(QWidget *parent, std::vector<PriceAlert> alerts, bool autoTriggered,
              AlertNameMap names, AlertPriceMap prices);

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  void _rebuild();
  void _toggle(const QString &id);
  void _toggleAll();
  bool _allSelected() const;
  QCoro::Task<void> _deleteSelected();
  QCoro::Task<void> _deleteOne(QString id);
  void _forget(const QStringList &ids);

  std::vector<PriceAlert> _alerts;
  AlertNameMap _names;
  AlertPriceMap _prices;
  QSet<QString> _selected;
  bool _deleting = false;

  QPushButton *_deleteButton;
  QLabel *_triggeredBadge;
  QLabel *_otherBadge;
  QLabel *_total;
  QScrollArea *_scroll;
  QWidget *_rowsHost;
  QVBoxLayout *_rows;
  QLabel *_empty;
  QPushButton *_selectAllButton;
};

// Opens the dialog modally over `context` and completes when it closes.
// `alerts`: the list to show (all stored alerts); `autoTriggered`: it opens
// because alerts just fired; `names` and `prices` by code.
QCoro::Task<void> showAlertDialog(QWidget *context, std::vector<PriceAlert> alerts,
                                  bool autoTriggered, AlertNameMap names, AlertPriceMap prices);

}  // namespace pq
