#pragma once

#include "ui/kline/kline_detail_section.h"
#include "wire/util/listener_remover.h"

#include <QWidget>

#include <optional>

class QHBoxLayout;
class QLabel;
class QToolButton;

namespace pq {

// One chart's strategy section in one line, for the folded area under the
// charts: the optional period label, the current strategy (a menu of the
// others when the snapshot offers several), its counts and the latest
// current opportunity (a click opens its sheet). The strategy without a
// menu and the counts ask for the area to unfold. Short of room, the
// opportunity's title shortens first, then the counts give way, then the
// opportunity (all stay in the unfolded sections).
class KLineDetailSummary : public QWidget {
  Q_OBJECT
 public:
  explicit KLineDetailSummary(QWidget *parent = nullptr);

  void setModel(const DetailSectionModel &model, const std::optional<QString> &periodLabel);
  const DetailSectionModel &model() const { return _model; }

  QSize minimumSizeHint() const override;

 Q_SIGNALS:
  // Another strategy was chosen in the menu.
  void strategyChosen(const QString &id);
  // The opportunity sheet opened (the screen watches it close).
  void sheetOpened(QWidget *sheet);
  void expandRequested();

 protected:
  bool event(QEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

 private:
  void _rebuild();
  // Shows the counts only where they fit beside the rest.
  void _fit();

  DetailSectionModel _model;
  std::optional<QString> _periodLabel;
  bool _built = false;
  QHBoxLayout *_row;
  QWidget *_counts = nullptr;
  QWidget *_opportunity = nullptr;
  ListenerRemover _themeListener;
};

}  // namespace pq
