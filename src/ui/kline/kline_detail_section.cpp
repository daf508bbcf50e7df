#include "ui/kline/kline_detail_section.h"

#include "chart/kline_controller.h"
#include "data/store/chan_data_store.h"
#include "ui/kline/kline_panel_parts.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/client_theme_controller.h"
#include "ui/theme/pq_palette.h"
#include "ui/widgets/pq_elided_text.h"
#include "ui/widgets/pq_icons.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

namespace pq {
namespace {

constexpr QRgb kCandidateRgb = 0xFFFF9800;

QColor directionColor(const ChanSignalOpportunity &o) {
  return o.isBuy() ? PqColors::rise() : PqColors::fall();
}

// The opportunity row: the whole row opens the sheet.
class OpportunityRow : public QWidget {
 public:
  OpportunityRow(ChanSignalOpportunity opportunity, std::function<void(QWidget *)> opened,
                 QWidget *parent)
      : QWidget(parent), _opportunity(std::move(opportunity)), _opened(std::move(opened)) {
    setObjectName(QStringLiteral("detailOpportunity"));
    setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(8);
    row->addWidget(
        panelLabel(QStringLiteral("结构机会"), PqColors::textSecondary(), 13, true, this));
    const QString tagText =
        (_opportunity.isConfirmed() ? QStringLiteral("确认") : QStringLiteral("候选")) +
        QStringLiteral(" · ") + _opportunity.period + _opportunity.shortLabel();
    QLabel *tag = panelTag(tagText, directionColor(_opportunity), _opportunity.isConfirmed(), this);
    tag->setObjectName(QStringLiteral("detailOpportunityTag"));
    row->addWidget(tag);
    auto *title = new PqElidedText(_opportunity.title, 1, this);
    title->setObjectName(QStringLiteral("detailOpportunityTitle"));
    title->setTextFont(qRound(13 * kFontScale));
    title->setColorRole(&PqColors::textPrimary);
    title->setToolTip(_opportunity.title);
    row->addWidget(title, 1);
    auto *arrow = new PqIconView(
        PqIconName::chevronRight, 16, [] { return PqColors::textMuted(); }, this);
    row->addWidget(arrow);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent *event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
      QWidget *sheet = showOpportunityDetail(this, _opportunity);
      if (_opened) _opened(sheet);
    }
  }

 private:
  ChanSignalOpportunity _opportunity;
  std::function<void(QWidget *)> _opened;
};

}  // namespace

std::optional<QString> gridHintText(const ChanGridPayload &wght) {
  if (!wght || !wght->is_string()) return std::nullopt;
  const boost::json::string &s = wght->get_string();
  QString text = QString::fromUtf8(s.data(), qsizetype(s.size()));
  if (text.trimmed().isEmpty()) return std::nullopt;
  const qsizetype dot = text.indexOf(QLatin1Char('.'));
  // A short numbering in front ("1.") is not part of the hint.
  if (dot >= 0 && dot <= 2) text = text.mid(dot + 1);
  if (text.trimmed().isEmpty()) return std::nullopt;
  return text;
}

std::optional<ChanSignalOpportunity> latestOpportunity(
    const QList<ChanSignalOpportunity> &opportunities) {
  const ChanSignalOpportunity *best = nullptr;
  for (const ChanSignalOpportunity &o : opportunities) {
    if (!best) {
      best = &o;
      continue;
    }
    if (o.triggerTime && (!best->triggerTime || *o.triggerTime > *best->triggerTime)) best = &o;
  }
  if (!best) return std::nullopt;
  return *best;
}

QString strategyStatusText(int strategyCount, bool resultsDiffer) {
  if (strategyCount <= 1) return QStringLiteral("状态：服务器当前只提供一个策略");
  return resultsDiffer ? QStringLiteral("状态：本周期策略结果不同，图中标记已按当前策略切换")
                       : QStringLiteral("状态：本周期各策略结果相同，切换后图形可能暂时一致");
}

std::array<StrategyCount, 4> strategyCounts(const DetailSectionModel &model) {
  const ChanSignalStrategyLevelData &r = *model.result;
  return {{
      {QStringLiteral("图上 %1").arg(r.signals.size()), PqColors::textPrimary()},
      {QStringLiteral("当前 %1").arg(r.currentSignals.size()), PqColors::textPrimary()},
      {QStringLiteral("候选 %1").arg(model.candidateCount), QColor::fromRgba(kCandidateRgb)},
      {QStringLiteral("确认 %1").arg(model.confirmedCount), PqColors::fall()},
  }};
}

DetailSectionModel DetailSectionModel::build(const std::optional<ChanData> &snapshot,
                                             const QString &signalStrategyId) {
  DetailSectionModel m;
  if (!snapshot) return m;
  m.strategies = snapshot->signalStrategies;
  m.resolvedId = snapshot->resolveSignalStrategyId(signalStrategyId);
  for (const ChanSignalStrategyDescriptor &d : m.strategies)
    if (d.id == m.resolvedId) m.descriptor = d;
  if (const auto it = snapshot->signalStrategyResults.constFind(m.resolvedId);
      !m.resolvedId.isEmpty() && it != snapshot->signalStrategyResults.constEnd()) {
    m.result = *it;
    for (const ChanSignalOpportunity &s : it->signals)
      ++(s.isConfirmed() ? m.confirmedCount : m.candidateCount);
  }
  m.resultsDiffer = ChanDataStore::_strategyResultsDiffer(snapshot);
  m.opportunity = latestOpportunity(snapshot->currentStructureOpportunities);
  m.gridHint = gridHintText(snapshot->wght);
  return m;
}

// ---------------------------------------------------------------- section

KLineDetailSection::KLineDetailSection(QWidget *parent) : QWidget(parent) {
  setObjectName(QStringLiteral("klineDetailSection"));
  _column = new QVBoxLayout(this);
  _column->setContentsMargins(12, 8, 12, 8);
  _column->setSpacing(6);
  QPointer<KLineDetailSection> self(this);
  _themeListener = ClientThemeController::instance().addListener([self] {
    if (self) self->_rebuild();
  });
  _rebuild();
}

void KLineDetailSection::setPeriodLabel(const std::optional<QString> &label) {
  if (label == _periodLabel && _built) return;
  _periodLabel = label;
  _rebuild();
}

namespace {

// Whether two snapshots carry the very same strategy data, grid and
// opportunities (shared, not merely equal): a scroll or a live price changes
// none of them, and the section then has nothing to redo.
bool sameSectionSource(const std::optional<ChanData> &a, const std::optional<ChanData> &b) {
  if (a.has_value() != b.has_value()) return false;
  if (!a) return true;
  return a->signalStrategies.isSharedWith(b->signalStrategies) &&
         a->signalStrategyResults.isSharedWith(b->signalStrategyResults) &&
         a->currentStructureOpportunities.isSharedWith(b->currentStructureOpportunities) &&
         a->defaultSignalStrategyId == b->defaultSignalStrategyId && a->wght == b->wght;
}

}  // namespace

void KLineDetailSection::setSnapshot(const std::optional<ChanData> &snapshot,
                                     const QString &signalStrategyId) {
  if (_built && signalStrategyId == _signalStrategyId && sameSectionSource(snapshot, _snapshot))
    return;
  _snapshot = snapshot;
  _signalStrategyId = signalStrategyId;
  DetailSectionModel next = DetailSectionModel::build(snapshot, signalStrategyId);
  if (_built && next == _model) return;
  _model = std::move(next);
  _rebuild();
}

void KLineDetailSection::follow(KLineController &controller,
                                std::function<QString()> signalStrategyId) {
  KLineController *c = &controller;
  auto refresh = [this, c, signalStrategyId] {
    setSnapshot(c->chanData(), signalStrategyId ? signalStrategyId() : QString());
  };
  _controllerListener = controller.addListener(refresh);
  refresh();
}

void KLineDetailSection::_rebuild() {
  _built = true;
  _strategyCombo = nullptr;
  clearPanelLayout(_column);
  if (_periodLabel) {
    QLabel *label = panelLabel(*_periodLabel, PqColors::accent(), 13, true, this);
    label->setObjectName(QStringLiteral("detailPeriodLabel"));
    _column->addWidget(label);
  }
  if (_model.strategies.size() > 1) {
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(
        panelLabel(QStringLiteral("提醒策略"), PqColors::textSecondary(), 13, false, this));
    _strategyCombo = new QComboBox(this);
    _strategyCombo->setObjectName(QStringLiteral("detailStrategyCombo"));
    _strategyCombo->setCursor(Qt::PointingHandCursor);
    for (const ChanSignalStrategyDescriptor &d : _model.strategies) {
      _strategyCombo->addItem(d.displayName, d.id);
      _strategyCombo->setItemData(_strategyCombo->count() - 1, d.description, Qt::ToolTipRole);
      if (d.id == _model.resolvedId) _strategyCombo->setCurrentIndex(_strategyCombo->count() - 1);
    }
    connect(_strategyCombo, &QComboBox::activated, this, [this](int index) {
      if (!_strategyCombo) return;
      const QString id = _strategyCombo->itemData(index).toString();
      if (id != _model.resolvedId) Q_EMIT strategyChosen(id);
    });
    _strategyCombo->setMinimumWidth(180);
    row->addWidget(_strategyCombo);
    row->addStretch(1);
    _column->addLayout(row);
  }
  if (_model.descriptor && _model.result) _column->addWidget(_strategyBox());
  if (_model.opportunity) {
    QPointer<KLineDetailSection> self(this);
    _column->addWidget(new OpportunityRow(
        *_model.opportunity,
        [self](QWidget *sheet) {
          if (self) Q_EMIT self->sheetOpened(sheet);
        },
        this));
  }

  auto *grid = new QHBoxLayout;
  grid->setSpacing(8);
  QLabel *gridTitle =
      panelLabel(QStringLiteral("网格提示"), PqColors::textSecondary(), 13, true, this);
  grid->addWidget(gridTitle, 0, Qt::AlignTop);
  auto *hint = new PqElidedText(_model.gridHint.value_or(QStringLiteral("暂无")), 2, this);
  hint->setObjectName(QStringLiteral("detailGridHint"));
  hint->setTextFont(qRound(13 * kFontScale));
  hint->setColorRole(_model.gridHint ? &PqColors::textPrimary : &PqColors::textMuted);
  if (_model.gridHint) hint->setToolTip(*_model.gridHint);
  grid->addWidget(hint, 1);
  _column->addLayout(grid);
  _column->addStretch(1);
  Q_EMIT modelChanged();
}

QWidget *KLineDetailSection::_strategyBox() {
  const ChanSignalStrategyDescriptor &d = *_model.descriptor;
  auto *box = new QFrame(this);
  box->setObjectName(QStringLiteral("detailStrategyBox"));
  box->setStyleSheet(QStringLiteral("#detailStrategyBox { border: 1px solid %1; border-radius: 6px;"
                                    " background: %2; }")
                         .arg(PqColors::border().name(), PqColors::bgCard().name()));
  auto *col = new QVBoxLayout(box);
  col->setContentsMargins(10, 8, 10, 8);
  col->setSpacing(4);

  auto *head = new QHBoxLayout;
  head->setSpacing(8);
  QLabel *name = panelLabel(QStringLiteral("当前策略：") + d.displayName +
                                (d.isDefault ? QStringLiteral("（默认）") : QString()),
                            PqColors::textPrimary(), 13, true, box);
  name->setObjectName(QStringLiteral("detailStrategyName"));
  head->addWidget(name);
  if (!d.ruleVersion.isEmpty()) {
    QLabel *version = panelLabel(d.ruleVersion, PqColors::textMuted(), 12, false, box);
    version->setObjectName(QStringLiteral("detailStrategyVersion"));
    head->addWidget(version);
  }
  head->addStretch(1);
  col->addLayout(head);
  if (!d.description.isEmpty()) {
    QLabel *description = panelLabel(d.description, PqColors::textSecondary(), 12, false, box);
    description->setObjectName(QStringLiteral("detailStrategyDescription"));
    description->setWordWrap(true);
    col->addWidget(description);
  }

  auto *counts = new QHBoxLayout;
  counts->setSpacing(14);
  auto count = [&](const char *object, const QString &text, const QColor &colour) {
    QLabel *l = panelLabel(text, colour, 12, false, box);
    l->setObjectName(QLatin1String(object));
    counts->addWidget(l);
  };
  const char *const names[] = {"detailCountSignals", "detailCountCurrent", "detailCountCandidates",
                               "detailCountConfirmed"};
  const auto shown = strategyCounts(_model);
  for (std::size_t i = 0; i < shown.size(); ++i) count(names[i], shown[i].text, shown[i].colour);
  counts->addStretch(1);
  col->addLayout(counts);

  const int n = int(_model.strategies.size());
  const bool blue = n > 1 && _model.resultsDiffer;
  QLabel *status = panelLabel(strategyStatusText(n, _model.resultsDiffer),
                              blue ? PqColors::accent() : PqColors::textMuted(), 12, false, box);
  status->setObjectName(QStringLiteral("detailStrategyStatus"));
  status->setWordWrap(true);
  col->addWidget(status);
  return box;
}

void KLineDetailSection::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.fillRect(rect(), PqColors::bgContainer());
}

// ---------------------------------------------------------------- sheet

OpportunitySheet::OpportunitySheet(QWidget *parent, const ChanSignalOpportunity &o)
    : QDialog(parent) {
  setObjectName(QStringLiteral("opportunitySheet"));
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("结构机会"));
  const QString heading = o.period + o.shortLabel() + QStringLiteral(" · ") +
                          (o.isConfirmed() ? QStringLiteral("已确认") : QStringLiteral("候选观察"));
  auto *col = new QVBoxLayout(this);
  col->setContentsMargins(24, 18, 24, 18);
  col->setSpacing(8);
  auto add = [&](const QString &text, const QColor &colour, int px, bool bold, const char *object) {
    QLabel *l = panelLabel(text, colour, px, bold, this);
    l->setObjectName(QLatin1String(object));
    l->setWordWrap(true);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    col->addWidget(l);
    _lines << text;
  };
  add(heading, directionColor(o), 17, true, "sheetHeading");
  add(o.title, PqColors::textPrimary(), 15, false, "sheetTitle");
  add(QStringLiteral("触发价 ") + QString::number(o.triggerPrice, 'f', 2) +
          QStringLiteral("  ·  失效参考 ") + QString::number(o.invalidationPrice, 'f', 2),
      PqColors::textSecondary(), 14, false, "sheetPrices");
  if (o.confirmationPeriod && !o.confirmationPeriod->isEmpty())
    add(QStringLiteral("确认参考级别：") + *o.confirmationPeriod, PqColors::textSecondary(), 14,
        false, "sheetConfirmation");
  for (const QString &reason : o.reasons)
    add(QStringLiteral("• ") + reason, PqColors::textPrimary(), 14, false, "sheetReason");
  col->addSpacing(6);
  add(QStringLiteral("仅展示结构条件，不构成交易建议。"), PqColors::textMuted(), 12, false,
      "sheetRemark");
  col->addStretch(1);
}

void OpportunitySheet::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(rect(), PqColors::bgContainer());
  p.setPen(PqColors::border());
  p.drawLine(0, 0, width(), 0);
  // The sheet's grip.
  p.setPen(Qt::NoPen);
  p.setBrush(PqColors::textWeak());
  p.drawRoundedRect(QRectF(width() / 2.0 - 18, 6, 36, 4), 2, 2);
}

void OpportunitySheet::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  // Along the bottom of the window it opens over.
  const QWidget *window = parentWidget() ? parentWidget()->window() : nullptr;
  if (!window) return;
  const QRect area(window->mapToGlobal(QPoint(0, 0)), window->size());
  const int w = std::min(area.width(), 640);
  const int h = std::min(layout()->totalHeightForWidth(w), area.height() * 2 / 3);
  setGeometry(area.left() + (area.width() - w) / 2, area.bottom() + 1 - h, w, h);
}

OpportunitySheet *showOpportunityDetail(QWidget *context,
                                        const ChanSignalOpportunity &opportunity) {
  // Parented to the window: the row that opens it is rebuilt with the data.
  auto *sheet = new OpportunitySheet(context ? context->window() : nullptr, opportunity);
  sheet->setWindowFlag(Qt::Popup);
  sheet->show();
  return sheet;
}

}  // namespace pq
