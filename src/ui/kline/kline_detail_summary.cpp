#include "ui/kline/kline_detail_summary.h"

#include "ui/kline/kline_panel_parts.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/client_theme_controller.h"
#include "ui/theme/pq_palette.h"
#include "ui/widgets/pq_elided_text.h"

#include <QActionGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QToolButton>

namespace pq {
namespace {

// A part of the line that answers a click.
class ClickablePart : public QWidget {
 public:
  ClickablePart(std::function<void()> onClick, QWidget *parent)
      : QWidget(parent), _onClick(std::move(onClick)) {
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent *event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        _onClick)
      _onClick();
  }

 private:
  std::function<void()> _onClick;
};

QString countSpan(const QString &text, const QColor &colour) {
  return QStringLiteral("<span style='color:%1'>%2</span>")
      .arg(colour.name(), text.toHtmlEscaped());
}

}  // namespace

KLineDetailSummary::KLineDetailSummary(QWidget *parent) : QWidget(parent) {
  setObjectName(QStringLiteral("klineDetailSummary"));
  _row = new QHBoxLayout(this);
  _row->setContentsMargins(12, 0, 6, 0);
  _row->setSpacing(8);
  QPointer<KLineDetailSummary> self(this);
  _themeListener = ClientThemeController::instance().addListener([self] {
    if (self) self->_rebuild();
  });
  _rebuild();
}

void KLineDetailSummary::setModel(const DetailSectionModel &model,
                                  const std::optional<QString> &periodLabel) {
  if (_built && model == _model && periodLabel == _periodLabel) return;
  _model = model;
  _periodLabel = periodLabel;
  _rebuild();
}

QSize KLineDetailSummary::minimumSizeHint() const {
  // Parts give way rather than widen the screen.
  return QSize(120, QWidget::minimumSizeHint().height());
}

void KLineDetailSummary::_rebuild() {
  _built = true;
  _counts = nullptr;
  _opportunity = nullptr;
  clearPanelLayout(_row);
  if (_periodLabel) {
    QLabel *label = panelLabel(*_periodLabel, PqColors::accent(), 13, true, this);
    label->setObjectName(QStringLiteral("detailSummaryPeriod"));
    _row->addWidget(label, 0, Qt::AlignVCenter);
  }

  const DetailSectionModel &m = _model;
  if (!m.descriptor) {
    QLabel *none =
        panelLabel(QStringLiteral("暂无策略结果"), PqColors::textMuted(), 13, false, this);
    none->setObjectName(QStringLiteral("detailSummaryEmpty"));
    _row->addWidget(none, 0, Qt::AlignVCenter);
  } else {
    auto *strategy = new QToolButton(this);
    strategy->setObjectName(QStringLiteral("detailSummaryStrategy"));
    const bool several = m.strategies.size() > 1;
    // A menu's own arrow, drawn as text so it never covers the name.
    strategy->setText(m.descriptor->displayName + (several ? QStringLiteral(" ▾") : QString()));
    strategy->setCursor(Qt::PointingHandCursor);
    strategy->setAutoRaise(true);
    strategy->setToolTip(QStringLiteral("当前策略：") + m.descriptor->displayName +
                         (m.descriptor->isDefault ? QStringLiteral("（默认）") : QString()) +
                         (m.descriptor->description.isEmpty()
                              ? QString()
                              : QStringLiteral("\n") + m.descriptor->description));
    strategy->setStyleSheet(
        QStringLiteral("QToolButton { color: %1; font-size: %2px; font-weight: 600;"
                       " border: 1px solid transparent; border-radius: 6px; padding: 2px 4px; }"
                       "QToolButton:hover { border-color: %3; }"
                       "QToolButton::menu-indicator { image: none; width: 0px; }")
            .arg(PqColors::textPrimary().name())
            .arg(qRound(13 * kFontScale))
            .arg(PqColors::border().name()));
    if (several) {
      auto *menu = new QMenu(strategy);
      menu->setObjectName(QStringLiteral("detailSummaryStrategyMenu"));
      menu->setToolTipsVisible(true);
      // One strategy at a time: the menu marks it as a choice of one.
      auto *choice = new QActionGroup(menu);
      for (const ChanSignalStrategyDescriptor &d : m.strategies) {
        QAction *a = menu->addAction(d.displayName);
        choice->addAction(a);
        a->setData(d.id);
        a->setToolTip(d.description);
        a->setCheckable(true);
        a->setChecked(d.id == m.resolvedId);
      }
      connect(menu, &QMenu::triggered, this, [this](QAction *a) {
        const QString id = a->data().toString();
        if (id != _model.resolvedId) Q_EMIT strategyChosen(id);
      });
      strategy->setMenu(menu);
      strategy->setPopupMode(QToolButton::InstantPopup);
    } else {
      connect(strategy, &QToolButton::clicked, this, &KLineDetailSummary::expandRequested);
    }
    _row->addWidget(strategy, 0, Qt::AlignVCenter);
  }

  if (m.result) {
    auto *counts = new ClickablePart([this] { Q_EMIT expandRequested(); }, this);
    counts->setObjectName(QStringLiteral("detailSummaryCounts"));
    auto *countsRow = new QHBoxLayout(counts);
    countsRow->setContentsMargins(0, 0, 0, 0);
    auto *text = new QLabel(counts);
    text->setObjectName(QStringLiteral("detailSummaryCountsText"));
    text->setTextFormat(Qt::RichText);
    QStringList parts;
    for (const StrategyCount &c : strategyCounts(m)) parts << countSpan(c.text, c.colour);
    text->setText(QStringLiteral("<span style='font-size:%1px'>%2</span>")
                      .arg(qRound(12 * kFontScale))
                      .arg(parts.join(QStringLiteral("&nbsp;&nbsp;"))));
    text->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    countsRow->addWidget(text);
    _row->addWidget(counts, 0, Qt::AlignVCenter);
    _counts = counts;
  }

  if (m.opportunity) {
    const ChanSignalOpportunity o = *m.opportunity;
    QPointer<KLineDetailSummary> self(this);
    auto *part = new ClickablePart(
        [self, o] {
          if (self) Q_EMIT self->sheetOpened(showOpportunityDetail(self, o));
        },
        this);
    part->setObjectName(QStringLiteral("detailSummaryOpportunity"));
    part->setToolTip(o.title);
    auto *partRow = new QHBoxLayout(part);
    partRow->setContentsMargins(0, 0, 0, 0);
    partRow->setSpacing(6);
    const QColor colour = o.isBuy() ? PqColors::rise() : PqColors::fall();
    QLabel *tag = panelTag((o.isConfirmed() ? QStringLiteral("确认") : QStringLiteral("候选")) +
                               QStringLiteral(" · ") + o.period + o.shortLabel(),
                           colour, o.isConfirmed(), part);
    tag->setObjectName(QStringLiteral("detailSummaryOpportunityTag"));
    tag->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    partRow->addWidget(tag, 0, Qt::AlignVCenter);
    auto *title = new PqElidedText(o.title, 1, part);
    title->setObjectName(QStringLiteral("detailSummaryOpportunityTitle"));
    title->setTextFont(qRound(12 * kFontScale));
    title->setColorRole(&PqColors::textPrimary);
    partRow->addWidget(title, 1, Qt::AlignVCenter);
    _row->addWidget(part, 1, Qt::AlignVCenter);
    _opportunity = part;
  } else {
    _row->addStretch(1);
  }
  _fit();
}

void KLineDetailSummary::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  _fit();
}

bool KLineDetailSummary::event(QEvent *event) {
  const bool handled = QWidget::event(event);
  // The parts' sizes are only right once their style sheets are applied,
  // after the line was first fitted.
  if (event->type() == QEvent::LayoutRequest) _fit();
  return handled;
}

void KLineDetailSummary::_fit() {
  // What the line needs without the parts that may give way, then with the
  // opportunity (its title shortened to nothing), then with the counts too.
  const QMargins m = _row->contentsMargins();
  int needed = m.left() + m.right() - _row->spacing();
  for (int i = 0; i < _row->count(); ++i) {
    QWidget *w = _row->itemAt(i)->widget();
    if (w && w != _counts && w != _opportunity) needed += _row->spacing() + w->sizeHint().width();
  }
  if (_opportunity) {
    needed += _row->spacing() + _opportunity->minimumSizeHint().width();
    if ((needed <= width()) == _opportunity->isHidden())
      _opportunity->setVisible(needed <= width());
  }
  if (_counts) {
    needed += _row->spacing() + _counts->sizeHint().width();
    if ((needed <= width()) == _counts->isHidden()) _counts->setVisible(needed <= width());
  }
}

}  // namespace pq
