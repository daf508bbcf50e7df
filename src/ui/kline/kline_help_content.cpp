#include "ui/kline/kline_help_content.h"

#include "chart/chart_colors.h"
#include "ui/kline/kline_help_preview.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/client_theme_controller.h"
#include "ui/theme/pq_palette.h"
#include "ui/widgets/pq_icons.h"
#include "ui/widgets/pq_scroll_area.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <vector>

namespace pq {
namespace {

// The accent at 16 % opacity.
constexpr QRgb kNoteBack = (ChartColors::accent & 0x00FFFFFF) | 0x29000000;
constexpr int kGuideLabelWidth = 130;
constexpr int kSymbolNameWidth = 100;
constexpr int kSideMargin = 16;

struct GuideRow {
  QString label;
  QString description;
};

QString cssColor(const QColor &c) {
  return QStringLiteral("rgba(%1, %2, %3, %4)")
      .arg(c.red())
      .arg(c.green())
      .arg(c.blue())
      .arg(c.alpha());
}

// A text of the help at a base size of the theme (scaled like every theme
// text), wrapping within its column.
QLabel *helpText(const QString &text, qreal baseSize, int weight, const QColor &color,
                 QWidget *parent) {
  auto *label = new QLabel(text, parent);
  label->setWordWrap(true);
  label->setTextFormat(Qt::PlainText);
  label->setStyleSheet(QStringLiteral("color: %1; font-size: %2px; font-weight: %3;")
                           .arg(cssColor(color))
                           .arg(qRound(baseSize * kFontScale))
                           .arg(weight));
  return label;
}

// Chinese wraps between any two characters; a label of several short terms
// ("买一 / 买二 / 卖一 / 卖二") wraps only at its spaces, never inside a term.
QString keepTermsWhole(const QString &text) {
  if (!text.contains(QLatin1Char(' '))) return text;
  QString out;
  for (int i = 0; i < text.size(); ++i) {
    out += text[i];
    if (i + 1 < text.size() && !text[i].isSpace() && !text[i + 1].isSpace())
      out += QChar(0x2060);  // word joiner
  }
  return out;
}

QColor blue() {
  return QColor::fromRgba(ChartColors::accent);
}

// The chart draws its "white" lines and label texts in its main line colour,
// which is dark on the light theme's white chart: the previews show what the
// chart shows.
QColor chartMainLine() {
  return QColor::fromRgba(ChartColors::of(ClientThemeController::instance().isLight()).mainLine);
}

// A rounded surface: the guide cards (card colour with a border) and the
// note boxes (a tint without one).
class HelpSurface : public QWidget {
 public:
  HelpSurface(QColor fill, QColor border, int radius, QWidget *parent)
      : QWidget(parent), _fill(fill), _border(border), _radius(radius) {}

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(_fill);
    if (_border.isValid())
      p.setPen(QPen(_border, 1));
    else
      p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), _radius, _radius);
  }

 private:
  QColor _fill;
  QColor _border;
  int _radius;
};

using Kind = KLineHelpPreview::Kind;

struct SymbolRow {
  QString description;
  QString name;
  Kind kind;
  QColor color;
  QColor back = {};
  QString text = {};
};

QWidget *iconView(PqIconName name, int size, QColor color, QWidget *parent) {
  return new PqIconView(
      name, size, [color] { return color; }, parent);
}

// An icon beside a title, vertically centred.
QHBoxLayout *titleRow(PqIconName icon, int iconSize, QLabel *title, QWidget *parent) {
  auto *row = new QHBoxLayout;
  row->setSpacing(8);
  row->addWidget(iconView(icon, iconSize, blue(), parent), 0, Qt::AlignVCenter);
  row->addWidget(title, 1, Qt::AlignVCenter);
  return row;
}

HelpSurface *card(QWidget *parent) {
  auto *c = new HelpSurface(PqColors::bgCard(), PqColors::border(), 8, parent);
  auto *col = new QVBoxLayout(c);
  col->setContentsMargins(12, 12, 12, 12);
  col->setSpacing(10);
  return c;
}

QWidget *guideCard(PqIconName icon, const std::vector<GuideRow> &rows, const QString &title,
                   QWidget *parent) {
  HelpSurface *c = card(parent);
  auto *col = static_cast<QVBoxLayout *>(c->layout());
  auto *heading = helpText(title, 13, 700, PqColors::textPrimary(), c);
  heading->setObjectName(QStringLiteral("helpCardTitle"));
  col->addLayout(titleRow(icon, 16, heading, c));
  auto *grid = new QGridLayout;
  grid->setHorizontalSpacing(0);
  grid->setVerticalSpacing(8);
  grid->setColumnStretch(2, 1);
  int r = 0;
  for (const GuideRow &row : rows) {
    auto *label = helpText(keepTermsWhole(row.label), 11, 500, blue(), c);
    label->setObjectName(QStringLiteral("helpRowLabel"));
    label->setFixedWidth(kGuideLabelWidth);
    auto *arrow = helpText(QStringLiteral(" → "), 11, 400, PqColors::textMuted(), c);
    arrow->setWordWrap(false);
    auto *description = helpText(row.description, 11, 400, PqColors::textPrimary(), c);
    description->setObjectName(QStringLiteral("helpRowText"));
    grid->addWidget(label, r, 0, Qt::AlignTop);
    grid->addWidget(arrow, r, 1, Qt::AlignTop);
    grid->addWidget(description, r, 2, Qt::AlignTop);
    ++r;
  }
  col->addLayout(grid);
  return c;
}

QWidget *symbolRows(const std::vector<SymbolRow> &rows, QWidget *parent) {
  auto *box = new QWidget(parent);
  auto *grid = new QGridLayout(box);
  grid->setContentsMargins(4, 0, 0, 0);
  grid->setHorizontalSpacing(8);
  grid->setVerticalSpacing(8);
  grid->setColumnStretch(2, 1);
  int r = 0;
  for (const SymbolRow &row : rows) {
    auto *preview = new KLineHelpPreview(row.kind, row.color, box, row.back, row.text);
    auto *name = helpText(row.name, 11, 500, PqColors::textPrimary(), box);
    name->setObjectName(QStringLiteral("helpRowLabel"));
    name->setFixedWidth(kSymbolNameWidth);
    auto *description = helpText(row.description, 11, 400, PqColors::textPrimary(), box);
    description->setObjectName(QStringLiteral("helpRowText"));
    // The preview box sits on the first line of the texts beside it.
    grid->addWidget(preview, r, 0, Qt::AlignTop | Qt::AlignHCenter);
    grid->addWidget(name, r, 1, Qt::AlignVCenter);
    grid->addWidget(description, r, 2, Qt::AlignVCenter);
    grid->setRowMinimumHeight(r, KLineHelpPreview::kHeight);
    ++r;
  }
  return box;
}

QWidget *noteBox(PqIconName icon, const QString &text, QWidget *parent) {
  auto *box = new HelpSurface(QColor::fromRgba(kNoteBack), QColor(), 6, parent);
  auto *row = new QHBoxLayout(box);
  row->setContentsMargins(10, 8, 10, 8);
  row->setSpacing(8);
  row->addWidget(iconView(icon, 14, blue(), box), 0, Qt::AlignVCenter);
  auto *label = helpText(text, 11, 400, blue(), box);
  label->setObjectName(QStringLiteral("helpNote"));
  row->addWidget(label, 1);
  return box;
}

QWidget *divergenceCard(QWidget *parent) {
  HelpSurface *c = card(parent);
  auto *col = static_cast<QVBoxLayout *>(c->layout());
  auto *head = new QHBoxLayout;
  head->setSpacing(6);
  const QColor black(Qt::black), gold = QColor::fromRgba(ChartColors::stageGoldBack);
  head->addWidget(new KLineHelpPreview(Kind::tag, black, c, gold, QStringLiteral("C2")), 0,
                  Qt::AlignVCenter);
  head->addWidget(new KLineHelpPreview(Kind::tag, black, c, gold, QStringLiteral("E2")), 0,
                  Qt::AlignVCenter);
  head->addWidget(iconView(PqIconName::insights, 16, QColor::fromRgba(ChartColors::gold), c), 0,
                  Qt::AlignVCenter);
  auto *title = helpText(QStringLiteral("背离标注说明"), 12, 700, PqColors::textPrimary(), c);
  title->setObjectName(QStringLiteral("helpCardTitle"));
  head->addWidget(title, 1, Qt::AlignVCenter);
  col->addLayout(head);

  const QStringList lines = {
      QStringLiteral("C2/E2 标注后跟两个符号 ") + QStringLiteral("▼▼") +
          QStringLiteral("，分别代表："),
      QStringLiteral("• 第一个 ") + QStringLiteral("▼") +
          QStringLiteral("：MACD背离（实心=有背离，非实心=无）"),
      QStringLiteral("• 第二个 ") + QStringLiteral("▼") +
          QStringLiteral("：价格背离（实心=有背离，非实心=无）"),
      QStringLiteral("• 两个都不是实心 = 都不背离"),
  };
  QStringList escaped;
  for (const QString &line : lines) escaped << line.toHtmlEscaped();
  auto *body = helpText({}, 11, 400, PqColors::textPrimary(), c);
  body->setObjectName(QStringLiteral("helpRowText"));
  body->setTextFormat(Qt::RichText);
  body->setText(QStringLiteral("<div style=\"line-height:150%\">") +
                escaped.join(QStringLiteral("<br>")) + QStringLiteral("</div>"));
  col->addWidget(body);
  return c;
}

}  // namespace

KLineHelpContent::KLineHelpContent(QWidget *parent) : QWidget(parent) {
  setObjectName(QStringLiteral("klineHelpContent"));
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  _header = new QWidget(this);
  auto *head = new QHBoxLayout(_header);
  head->setContentsMargins(kSideMargin, 14, 10, 10);
  head->setSpacing(8);
  head->addWidget(iconView(PqIconName::help, 22, blue(), _header), 0, Qt::AlignVCenter);
  auto *heading = helpText(title, 16, 700, PqColors::textPrimary(), _header);
  heading->setObjectName(QStringLiteral("helpTitle"));
  heading->setWordWrap(false);
  head->addWidget(heading, 1, Qt::AlignVCenter);
  _close = new QToolButton(_header);
  _close->setObjectName(QStringLiteral("helpClose"));
  _close->setIcon(pqIcon(PqIconName::close, PqColors::textPrimary()));
  _close->setIconSize(QSize(22, 22));
  _close->setFixedSize(36, 36);
  _close->setAutoRaise(true);
  _close->setToolTip(QStringLiteral("关闭"));
  _close->setCursor(Qt::PointingHandCursor);
  _close->setFocusPolicy(Qt::NoFocus);
  connect(_close, &QToolButton::clicked, this, &KLineHelpContent::closeRequested);
  head->addWidget(_close, 0, Qt::AlignVCenter);
  layout->addWidget(_header);

  auto *divider = new QWidget(this);
  divider->setFixedHeight(1);
  divider->setStyleSheet(QStringLiteral("background: %1;").arg(cssColor(PqColors::border())));
  layout->addWidget(divider);

  _scroll = makeTransparentScrollArea(this);
  _scroll->setObjectName(QStringLiteral("helpScroll"));
  // A slim bar in the theme's colours: the native one is grey on grey in the
  // light theme.
  setSlimScrollBarStyle(_scroll->verticalScrollBar(), PqColors::textMuted(), 10);
  _scroll->setFocusPolicy(Qt::StrongFocus);
  _scroll->installEventFilter(this);
  auto *body = new QWidget(_scroll);
  body->setObjectName(QStringLiteral("helpBody"));
  _column = new QVBoxLayout(body);
  _column->setContentsMargins(kSideMargin, 14, kSideMargin, 24);
  _column->setSpacing(22);
  _scroll->setWidget(body);
  layout->addWidget(_scroll, 1);

  _buildSections();
}

QWidget *KLineHelpContent::_addSection(PqIconName icon, const QString &sectionTitle) {
  auto *section = new QWidget(_scroll->widget());
  auto *col = new QVBoxLayout(section);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(10);
  auto *label = helpText(sectionTitle, 14, 700, PqColors::textPrimary(), section);
  label->setObjectName(QStringLiteral("helpSectionTitle"));
  col->addLayout(titleRow(icon, 18, label, section));
  _column->addWidget(section);
  _sections << section;
  _sectionTitles << sectionTitle;
  return section;
}

void KLineHelpContent::_buildSections() {
  const auto add = [](QWidget *section, QWidget *part) { section->layout()->addWidget(part); };
  QWidget *s = nullptr;

  s = _addSection(PqIconName::rocket, QStringLiteral("快速上手"));
  add(s, guideCard(PqIconName::home,
                   {
                       {QStringLiteral("连接状态"),
                        QStringLiteral("首页右上角圆点：绿色表示已连接，红色表示连接中断")},
                       {QStringLiteral("添加收藏"),
                        QStringLiteral("点击首页右下角“+”，搜索股票或期货后添加")},
                       {QStringLiteral("置顶收藏"),
                        QStringLiteral("点击“编辑”后点图钉；金色“置顶”标识表示已置顶")},
                       {QStringLiteral("拖动排序"),
                        QStringLiteral("编辑状态下长按左侧拖动图标；置顶组和普通组分别排序")},
                       {QStringLiteral("明暗主题"),
                        QStringLiteral("首页或K线页右上角太阳/月亮图标切换，选择会自动保存")},
                       {QStringLiteral("刷新数据"),
                        QStringLiteral("首页刷新收藏和行情；K线页刷新当前标的完整数据")},
                   },
                   QStringLiteral("首页与收藏"), s));

  s = _addSection(PqIconName::tune, QStringLiteral("K线常用功能"));
  add(s,
      guideCard(
          PqIconName::candlestick,
          {
              {QStringLiteral("周期"),
               QStringLiteral("股票支持1分/5分/30分/日线；期货支持15秒/1分/5分/30分")},
              {QStringLiteral("笔 / 中枢 / 跳空"), QStringLiteral("显示或隐藏对应的缠论结构")},
              {QStringLiteral("价 / 大 / 小"), QStringLiteral("显示提示价、上一级笔和下一级笔")},
              {QStringLiteral("MA5～MA60"), QStringLiteral("分别显示或隐藏各条移动平均线")},
              {QStringLiteral("M / V"), QStringLiteral("切换MACD和成交量副图")},
              {QStringLiteral("双屏"), QStringLiteral("可切换单屏、左右或上下布局，两屏周期独立")},
              {QStringLiteral("预警"), QStringLiteral("可管理价格预警，并拖动图中预警线调整价格")},
              {QStringLiteral("截图"),
               QStringLiteral("保存当前完整页面，包含顶部栏和当前可见内容")},
          },
          QStringLiteral("工具栏与视图"), s));

  s = _addSection(PqIconName::touch, QStringLiteral("标识说明与查看方法"));
  add(s, guideCard(PqIconName::mouse,
                   {
                       {QStringLiteral("悬停2秒"),
                        QStringLiteral("鼠标停在标识上可预览解释，移开后自动消失")},
                       {QStringLiteral("点击标识"),
                        QStringLiteral("固定显示解释层；再次点击该标识可关闭")},
                       {QStringLiteral("点击K线"),
                        QStringLiteral("开关十字线和顶部数据栏；十字线会继续跟随鼠标")},
                   },
                   QStringLiteral("鼠标查看方式"), s));
  add(s,
      guideCard(
          PqIconName::label,
          {
              {QStringLiteral("ABCDE结构"), QStringLiteral("表示图表结构识别的不同阶段")},
              {QStringLiteral("A"), QStringLiteral("当前一轮ABCDE结构的锚点，或重新识别后的起点")},
              {QStringLiteral("B"), QStringLiteral("A点之后进入下一结构段时形成的阶段标识")},
              {QStringLiteral("C / C2"),
               QStringLiteral("B段后的结构阶段；C2表示算法的确认或转换子状态")},
              {QStringLiteral("D / D1"),
               QStringLiteral("中枢相关结构继续演化的阶段；D1属于扩展子状态")},
              {QStringLiteral("E / E2"),
               QStringLiteral("结构继续延伸或确认后的阶段；E2属于算法子状态")},
              {QStringLiteral("A1 反向A"),
               QStringLiteral("原结构方向发生反向识别，当前点成为新的A点")},
              {QStringLiteral("A2 同笔"),
               QStringLiteral("大小级别起点一致，服务端按同笔规则形成新的A点")},
              {QStringLiteral("A3 追溯"),
               QStringLiteral("后续结构触发向前追溯，前面的合适分型被重新识别为A点")},
              {QStringLiteral("A4 分解"),
               QStringLiteral("同级别结构发生分解，当前点被重新识别为A点")},
              {QStringLiteral("A5 突破"),
               QStringLiteral("相关笔满足突破中枢规则，当前点被识别为突破产生的A点")},
              {QStringLiteral("TK / TK2 跳空"),
               QStringLiteral("交易边界跳空参与了该结构点或连线的形成")},
              {QStringLiteral("买一 / 买二 / 卖一 / 卖二"),
               QStringLiteral("显示结构点类型、确认周期、参考价、中枢和判定原因")},
              {QStringLiteral("中枢"),
               QStringLiteral("显示中枢区间、方向、起止位置及相关结构信息")},
              {QStringLiteral("连线中间图标"),
               QStringLiteral("表示该笔起点对应的结构标志，查看方式与其他标识相同")},
          },
          QStringLiteral("可查看的结构标识"), s));
  add(s, noteBox(PqIconName::school,
                 QStringLiteral("解释用于帮助理解标注依据和缠论结构，不构成交易建议。"), s));

  s = _addSection(PqIconName::calculate, QStringLiteral("数据指标说明"));
  add(s,
      guideCard(
          PqIconName::statistics,
          {
              {QStringLiteral("涨跌"),
               QStringLiteral("当前K线收盘价－上一根K线收盘价，同时显示涨跌比例")},
              {QStringLiteral("振幅"),
               QStringLiteral("（最高价－最低价）÷上一根K线收盘价；表示价格波动，不是成交量变化")},
              {QStringLiteral("成交量"),
               QStringLiteral("当前周期内的成交数量，单独显示在数据栏或VOL副图")},
              {QStringLiteral("DIF / DEA / MACD"),
               QStringLiteral("MACD副图的快线、慢线和柱值，用于观察动能变化")},
          },
          QStringLiteral("顶部数据栏 / K线详情"), s));

  // The colours the chart draws in the theme on now.
  const ChartColors &chart = ChartColors::of(ClientThemeController::instance().isLight());
  const QColor rise = QColor::fromRgba(ChartColors::rise);
  const QColor fall = QColor::fromRgba(ChartColors::fall);
  const QColor gold = QColor::fromRgba(chart.ma10);
  const QColor white = QColor::fromRgba(chart.stageText), black(Qt::black), main = chartMainLine();
  const QColor symbolRed = QColor::fromRgba(chart.reasonText);

  s = _addSection(PqIconName::candlestick, QStringLiteral("主图符号"));
  add(s,
      symbolRows(
          {
              {QStringLiteral("上涨K线（收盘 ≥ 开盘）"), QStringLiteral("红色矩形"), Kind::candle,
               rise},
              {QStringLiteral("下跌K线（收盘 < 开盘）"), QStringLiteral("绿色矩形"), Kind::candle,
               fall},
              {QStringLiteral("MA5 — 5周期均线"), QStringLiteral("白色曲线"), Kind::line, main},
              {QStringLiteral("MA10 — 10周期均线"), QStringLiteral("金色曲线"), Kind::line, gold},
              {QStringLiteral("MA20 — 20周期均线"), QStringLiteral("紫色曲线"), Kind::line,
               QColor::fromRgba(chart.ma20)},
              {QStringLiteral("MA30 — 30周期均线"), QStringLiteral("绿色曲线"), Kind::line,
               QColor::fromRgba(chart.ma30)},
              {QStringLiteral("MA60 — 60周期均线"), QStringLiteral("蓝色曲线"), Kind::line,
               QColor::fromRgba(chart.ma60)},
              {QStringLiteral("笔（Bi）— 连接相邻顶分型和底分型"), QStringLiteral("白色虚线"),
               Kind::dashedLine, main},
              {QStringLiteral("向上笔的Flag标注"), QStringLiteral("红底白字标注"), Kind::tag, white,
               QColor::fromRgba(ChartColors::stageUpBack), QStringLiteral("红")},
              {QStringLiteral("向下笔的Flag标注"), QStringLiteral("绿底白字标注"), Kind::tag, white,
               QColor::fromRgba(ChartColors::stageDownBack), QStringLiteral("绿")},
              {QStringLiteral("C2/E2 背离标注"), QStringLiteral("黄底黑字标注"), Kind::tag, black,
               QColor::fromRgba(ChartColors::stageGoldBack), QStringLiteral("黄")},
              {QStringLiteral("分型标记（有MACD背离）"), QStringLiteral("█ 蓝底白字"), Kind::tag,
               main, QColor::fromRgba(ChartColors::fractalBack), QStringLiteral("█")},
              {QStringLiteral("分型标记（无背离）"), QStringLiteral("✖ 蓝底白字"), Kind::tag, main,
               QColor::fromRgba(ChartColors::fractalBack), QStringLiteral("✖")},
              {QStringLiteral("顶分型箭头（反向A/同笔/追溯/分解/突破/跳空）"),
               QStringLiteral("▼ 红字 + Flag"),
               Kind::text,
               symbolRed,
               {},
               QStringLiteral("▼")},
              {QStringLiteral("底分型箭头（同上）"),
               QStringLiteral("▲ 红字 + Flag"),
               Kind::text,
               symbolRed,
               {},
               QStringLiteral("▲")},
              {QStringLiteral("中枢（顶分型开始，看跌区间）"), QStringLiteral("红色半透明矩形"),
               Kind::rectangle, QColor::fromRgba(ChartColors::pivotBorderUp),
               QColor::fromRgba(ChartColors::pivotFillUp)},
              {QStringLiteral("中枢（底分型开始，看涨区间）"), QStringLiteral("绿色半透明矩形"),
               Kind::rectangle, QColor::fromRgba(ChartColors::pivotBorderDown),
               QColor::fromRgba(ChartColors::pivotFillDown)},
          },
          s));
  add(s, divergenceCard(s));

  s = _addSection(PqIconName::barChart, QStringLiteral("副图符号"));
  add(s, symbolRows(
             {
                 {QStringLiteral("MACD柱 > 0（多头动能）/ 上涨日成交量"),
                  QStringLiteral("红色半透明柱"), Kind::bar, rise},
                 {QStringLiteral("MACD柱 < 0（空头动能）/ 下跌日成交量"),
                  QStringLiteral("绿色半透明柱"), Kind::bar, fall},
                 {QStringLiteral("DIF线（MACD快线）/ VOL MA5"), QStringLiteral("白色曲线"),
                  Kind::line, main},
                 {QStringLiteral("DEA线（MACD慢线）/ VOL MA10"), QStringLiteral("金色曲线"),
                  Kind::line, gold},
                 {QStringLiteral("十字光标线"), QStringLiteral("浅灰虚线"), Kind::dashedLine,
                  PqColors::textSecondary()},
                 {QStringLiteral("十字线对应的价格/日期"), QStringLiteral("黄色标签"), Kind::tag,
                  QColor::fromRgba(ChartColors::crosshairLabelText),
                  QColor::fromRgba(ChartColors::gold), QStringLiteral("价")},
             },
             s));

  s = _addSection(PqIconName::keyboard, QStringLiteral("操作说明"));
  add(s,
      guideCard(
          PqIconName::desktop,
          {
              {QStringLiteral("鼠标左键拖动"), QStringLiteral("水平滚动浏览历史K线")},
              {QStringLiteral("← → 方向键"), QStringLiteral("左右滚动5根K线")},
              {QStringLiteral("↑ ↓ 方向键"), QStringLiteral("放大 / 缩小K线")},
              {QStringLiteral("Ctrl + 滚轮"), QStringLiteral("缩放K线（向上放大，向下缩小）")},
              {QStringLiteral("Alt + 滚轮"), QStringLiteral("缩放K线（同上）")},
              {QStringLiteral("普通滚轮"), QStringLiteral("水平滚动（向下看更早K线）")},
              {QStringLiteral("点击K线"), QStringLiteral("开关十字线和顶部数据栏")},
              {QStringLiteral("移动鼠标"), QStringLiteral("十字线开启后持续跟随鼠标")},
              {QStringLiteral("悬停 / 点击标识"), QStringLiteral("悬停2秒预览；点击固定显示解释")},
          },
          QStringLiteral("鼠标与键盘"), s));
  add(s, noteBox(PqIconName::info, QStringLiteral("键盘方向键需先点击图表区域获取焦点"), s));

  s = _addSection(PqIconName::supportAgent, QStringLiteral("其他功能与支持"));
  add(s, guideCard(PqIconName::apps,
                   {
                       {QStringLiteral("大盘播报"),
                        QStringLiteral("查看管理员发布的市场内容和点赞数，并可保存完整页面截图")},
                       {QStringLiteral("查看视频"), QStringLiteral("观看客户端内发布的视频内容")},
                       {QStringLiteral("邀请排行榜"),
                        QStringLiteral("有邀请权限的账号可查看排行，并可保存完整页面截图")},
                       {QStringLiteral("我要升级"),
                        QStringLiteral("申请升级VIP、增加收藏数量、延长使用期限或开通更多功能")},
                       {QStringLiteral("账号设置"), QStringLiteral("修改昵称、密码及账户相关设置")},
                   },
                   QStringLiteral("首页菜单"), s));
}

int KLineHelpContent::heightForWidth(int width) const {
  // The whole column at this width, as if nothing scrolled.
  const int column = _scroll->widget()->heightForWidth(width);
  return _header->sizeHint().height() + 1 +
         (column > 0 ? column : _scroll->widget()->sizeHint().height());
}

void KLineHelpContent::scrollToSection(int index) {
  if (index < 0 || index >= _sections.size()) return;
  const int y = _sections[index]->mapTo(_scroll->widget(), QPoint(0, 0)).y();
  _scroll->verticalScrollBar()->setValue(y - _column->contentsMargins().top());
}

bool KLineHelpContent::eventFilter(QObject *watched, QEvent *event) {
  // The scroll area pages and steps by itself; Home and End go to either end.
  if (watched == _scroll && event->type() == QEvent::KeyPress) {
    QScrollBar *bar = _scroll->verticalScrollBar();
    switch (static_cast<QKeyEvent *>(event)->key()) {
      case Qt::Key_Home:
        bar->setValue(bar->minimum());
        return true;
      case Qt::Key_End:
        bar->setValue(bar->maximum());
        return true;
      default:
        break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace pq
