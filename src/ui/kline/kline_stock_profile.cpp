#include "ui/kline/kline_stock_profile.h"

#include "data/socket/socket_client.h"
#include "data/socket/user_facing_error.h"
#include "data/util/format.h"
#include "ui/kline/kline_panel_parts.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/pq_palette.h"
#include "ui/widgets/pq_error_text.h"
#include "ui/widgets/pq_spinner.h"
#include "ui/widgets/pq_toast.h"
#include "wire/log.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace pq {
namespace {

namespace bj = boost::json;

constexpr int kStripHeight = 34;
constexpr int kDialogMaxWidth = 520;

QString textOf(const bj::value &v) {
  if (!v.is_string()) return {};
  const bj::string &s = v.get_string();
  return QString::fromUtf8(s.data(), qsizetype(s.size())).trimmed();
}

// The waiting dialog of the profile request: only the code closes it.
class ProfileWaitingDialog : public QDialog {
 public:
  explicit ProfileWaitingDialog(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("stockProfileWaiting"));
    setWindowTitle(QStringLiteral("股票详情"));
    setModal(true);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(24, 20, 24, 20);
    row->setSpacing(14);
    row->addWidget(new PqSpinner(24, this));
    row->addWidget(
        panelLabel(QStringLiteral("正在获取股票详情…"), PqColors::textPrimary(), 14, false, this));
  }
  void reject() override {}
  void finish() { QDialog::done(Accepted); }

 protected:
  void paintEvent(QPaintEvent *) override { paintPanelDialog(this); }
};

// One tag-like piece of the strip.
struct StripItem {
  QString text;
  enum Kind { label, value, tag, more } kind;
};

std::vector<StripItem> stripItems(const StockProfileSummary &s) {
  std::vector<StripItem> items;
  if (!s.industry.isEmpty()) {
    items.push_back({QStringLiteral("行业："), StripItem::label});
    items.push_back({s.industry, StripItem::value});
  }
  if (!s.region.isEmpty()) {
    items.push_back({QStringLiteral("地域："), StripItem::label});
    items.push_back({s.region, StripItem::value});
  }
  if (!s.concepts.isEmpty()) {
    items.push_back({QStringLiteral("概念："), StripItem::label});
    for (int i = 0; i < std::min<int>(int(s.concepts.size()), StockProfileSummary::kMaxTags); ++i)
      items.push_back({s.concepts[i], StripItem::tag});
    if (s.concepts.size() > StockProfileSummary::kMaxTags)
      items.push_back({QStringLiteral("更多(%1)").arg(s.concepts.size()), StripItem::more});
  }
  return items;
}

QFont stripFont() {
  PqTextStyle s;
  s.size = 12 * kFontScale;
  return s.font();
}

}  // namespace

StockProfileFetch stockProfileFetch(SocketClient &client) {
  SocketClient *c = &client;
  return [c](QString code) { return c->getStockProfile(std::move(code)); };
}

double stockProfileNumber(const bj::object &profile, const char *key) {
  const auto it = profile.find(key);
  if (it == profile.end()) return 0;
  const bj::value &v = it->value();
  if (v.is_double()) return std::isfinite(v.get_double()) ? v.get_double() : 0;
  if (v.is_int64()) return double(v.get_int64());
  if (v.is_uint64()) return double(v.get_uint64());
  return 0;
}

QString stockProfileText(const bj::object &profile, const char *key) {
  const auto it = profile.find(key);
  return it == profile.end() ? QString() : textOf(it->value());
}

QStringList stockProfileConcepts(const bj::object &profile) {
  QStringList out;
  const auto it = profile.find("concepts");
  if (it == profile.end() || !it->value().is_array()) return out;
  for (const bj::value &v : it->value().get_array()) {
    const QString t = textOf(v);
    if (!t.isEmpty()) out << t;
  }
  return out;
}

StockProfileSummary StockProfileSummary::fromProfile(const bj::object &profile) {
  return {stockProfileText(profile, "industry"), stockProfileText(profile, "region"),
          stockProfileConcepts(profile)};
}

QCoro::Task<std::optional<bj::object>> fetchStockProfileSummary(StockProfileFetch fetch,
                                                                QString code) {
  try {
    co_return co_await fetch(code);
  } catch (const std::exception &e) {
    logLine(QStringLiteral("[kline] fetchStockProfile error: ") + errorText(e));
  }
  co_return std::nullopt;
}

// ---------------------------------------------------------------- strip

KLineStockProfileStrip::KLineStockProfileStrip(QWidget *parent) : QWidget(parent) {
  setObjectName(QStringLiteral("klineProfileStrip"));
  setCursor(Qt::PointingHandCursor);
  setFont(stripFont());
  setFixedHeight(kStripHeight);
  setToolTip(QStringLiteral("板块与概念"));
  hide();
}

void KLineStockProfileStrip::setProfile(const std::optional<bj::object> &profile) {
  _profile = profile;
  _summary = profile ? StockProfileSummary::fromProfile(*profile) : StockProfileSummary{};
  _rebuild();
}

QCoro::Task<void> KLineStockProfileStrip::load(StockProfileFetch fetch, QString code) {
  _loadingCode = code;
  QPointer<KLineStockProfileStrip> self(this);
  auto fetching = fetchStockProfileSummary(std::move(fetch), code);
  auto profile = co_await fetching;
  // A late answer for a code no longer shown is dropped.
  if (!self || !profile || _loadingCode != code) co_return;
  setProfile(profile);
  Q_EMIT profileLoaded();
}

QStringList KLineStockProfileStrip::shownTexts() const {
  QStringList out;
  if (_summary.isEmpty()) return out;
  for (const auto &item : stripItems(_summary)) out << item.text;
  return out;
}

void KLineStockProfileStrip::_rebuild() {
  setVisible(!_summary.isEmpty());
  update();
}

void KLineStockProfileStrip::mouseReleaseEvent(QMouseEvent *event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
    Q_EMIT clicked();
}

void KLineStockProfileStrip::changeEvent(QEvent *event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) update();
}

void KLineStockProfileStrip::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(rect(), PqColors::bgContainer());
  p.setPen(PqColors::border());
  p.drawLine(0, 0, width(), 0);
  const QFontMetrics fm(font());
  const int mid = height() / 2;
  int x = 12;
  // Concept tags that no longer fit give way to "更多", which always shows.
  const auto items = stripItems(_summary);
  const bool hasMore = !items.empty() && items.back().kind == StripItem::more;
  const int moreWidth = hasMore ? fm.horizontalAdvance(items.back().text) + 12 : 0;
  for (const StripItem &item : items) {
    const int w = fm.horizontalAdvance(item.text);
    switch (item.kind) {
      case StripItem::label:
        p.setPen(PqColors::textMuted());
        p.drawText(x, mid + fm.ascent() / 2 - 1, item.text);
        x += w;
        break;
      case StripItem::value:
        p.setPen(PqColors::textPrimary());
        p.drawText(x, mid + fm.ascent() / 2 - 1, item.text);
        x += w + 16;
        break;
      case StripItem::tag: {
        if (x + w + 12 + moreWidth > width() - 8) continue;
        const QRectF box(x, mid - fm.height() / 2.0 - 2, w + 12, fm.height() + 4);
        p.setPen(Qt::NoPen);
        p.setBrush(PqColors::bgSoft());
        p.drawRoundedRect(box, 4, 4);
        p.setPen(PqColors::textSecondary());
        p.drawText(box, Qt::AlignCenter, item.text);
        x += w + 12 + 6;
        break;
      }
      case StripItem::more:
        p.setPen(PqColors::accent());
        p.drawText(x + 2, mid + fm.ascent() / 2 - 1, item.text);
        break;
    }
  }
}

// ---------------------------------------------------------------- dialog

StockProfileDialog::StockProfileDialog(QWidget *parent, const bj::object &profile,
                                       const QString &fallbackName, const QString &fallbackCode)
    : QDialog(parent) {
  setObjectName(QStringLiteral("stockProfileDialog"));
  setAttribute(Qt::WA_DeleteOnClose);
  QString name = stockProfileText(profile, "name");
  if (name.isEmpty()) name = fallbackName;
  QString code = stockProfileText(profile, "code");
  if (code.isEmpty()) code = fallbackCode;
  const PanelDialogParts parts = buildPanelDialog(this, name + QStringLiteral("  ") + code);

  auto orDash = [](const QString &t) { return t.isEmpty() ? QStringLiteral("--") : t; };
  auto volume = [&](const char *key, const char *unit) {
    const double v = stockProfileNumber(profile, key);
    return v == 0 ? QStringLiteral("--") : formatVolume(v) + QString::fromUtf8(unit);
  };
  _rows = {{QStringLiteral("行业"), orDash(stockProfileText(profile, "industry"))},
           {QStringLiteral("地域"), orDash(stockProfileText(profile, "region"))},
           {QStringLiteral("总股本"), volume("totalShares", "")},
           {QStringLiteral("流通股本"), volume("floatShares", "")},
           {QStringLiteral("总市值"), volume("totalMarketValue", "元")},
           {QStringLiteral("流通市值"), volume("floatMarketValue", "元")}};
  const QStringList concepts = stockProfileConcepts(profile);
  _rows.append({QStringLiteral("概念"),
                concepts.isEmpty() ? QStringLiteral("暂无") : concepts.join(QLatin1Char(' '))});
  const QString source = stockProfileText(profile, "source");
  _rows.append({QStringLiteral("数据来源："), orDash(source)});

  auto *body = new QWidget;
  auto *grid = new QGridLayout(body);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(20);
  grid->setVerticalSpacing(10);
  grid->setColumnStretch(1, 1);
  int r = 0;
  for (; r < 6; ++r) {
    grid->addWidget(panelLabel(_rows[r].first, PqColors::textSecondary(), 14, false, body), r, 0);
    QLabel *value = panelLabel(_rows[r].second, PqColors::textPrimary(), 14, false, body);
    value->setObjectName(QStringLiteral("profileValue_") + _rows[r].first);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    grid->addWidget(value, r, 1);
  }
  QLabel *conceptLabel =
      panelLabel(QStringLiteral("概念"), PqColors::textSecondary(), 14, false, body);
  grid->addWidget(conceptLabel, r, 0, Qt::AlignTop);
  auto *tags = new QWidget(body);
  tags->setObjectName(QStringLiteral("profileConcepts"));
  auto *tagRows = new QVBoxLayout(tags);
  tagRows->setContentsMargins(0, 0, 0, 0);
  tagRows->setSpacing(6);
  if (concepts.isEmpty()) {
    tagRows->addWidget(panelLabel(QStringLiteral("暂无"), PqColors::textMuted(), 14, false, tags));
  } else {
    // Tags flow left to right and wrap within the dialog's value column.
    constexpr int kRowWidth = 380;
    QHBoxLayout *line = nullptr;
    int used = 0;
    for (const QString &c : concepts) {
      QLabel *tag = panelTag(c, PqColors::accent(), false, tags);
      const int w = tag->sizeHint().width();
      if (!line || used + w > kRowWidth) {
        if (line) line->addStretch(1);
        line = new QHBoxLayout;
        line->setSpacing(6);
        tagRows->addLayout(line);
        used = 0;
      }
      line->addWidget(tag);
      used += w + 6;
    }
    line->addStretch(1);
  }
  grid->addWidget(tags, r, 1);
  ++r;
  grid->addWidget(panelDivider(body), r++, 0, 1, 2);
  QLabel *sourceLabel = panelLabel(QStringLiteral("数据来源：") + orDash(source),
                                   PqColors::textMuted(), 12, false, body);
  sourceLabel->setObjectName(QStringLiteral("profileSource"));
  sourceLabel->setWordWrap(true);
  grid->addWidget(sourceLabel, r, 0, 1, 2);

  auto *scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setStyleSheet(
      QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget "
                     "{ background: transparent; }"));
  scroll->setWidget(body);
  parts.content->addWidget(scroll);
  setMaximumWidth(kDialogMaxWidth + 40);
  const int bodyHeight = body->sizeHint().height();
  resize(kDialogMaxWidth, std::min(bodyHeight + 120, 600));
}

void StockProfileDialog::paintEvent(QPaintEvent *) {
  paintPanelDialog(this);
}

QString stockProfileFailureText(const QString &error) {
  return QStringLiteral("股票详情获取失败：") + stripExceptionPrefix(error);
}

QCoro::Task<std::optional<bj::object>> showStockProfile(QWidget *context,
                                                        std::optional<bj::object> profile,
                                                        StockProfileFetch fetch, QString code,
                                                        QString stockName,
                                                        std::function<void(QDialog *)> opened) {
  QPointer<QWidget> ctx(context);
  if (!profile) {
    QPointer<ProfileWaitingDialog> waiting = new ProfileWaitingDialog(context);
    waiting->setAttribute(Qt::WA_DeleteOnClose);
    waiting->open();
    if (opened) opened(waiting);
    std::optional<QString> failure;
    try {
      profile = co_await fetch(code);
    } catch (const std::exception &e) {
      failure = errorText(e);
    }
    if (waiting) {
      waiting->finish();
      delete waiting.data();
    }
    if (!ctx) co_return std::nullopt;
    if (failure) {
      showToast(ctx, stockProfileFailureText(*failure));
      co_return std::nullopt;
    }
  }
  auto *dialog = new StockProfileDialog(ctx, *profile, stockName, code);
  dialog->setWindowModality(Qt::WindowModal);
  dialog->open();
  if (opened) opened(dialog);
  co_return profile;
}

}  // namespace pq
