#include "server/chan/structure_analyzer.h"

#include <algorithm>
#include <cmath>

namespace pqs {

namespace {

QString fmt(double v) {
  return QString::number(v, 'f', 2);
}
QString moveWord(int dir) {
  return dir > 0 ? QStringLiteral("上涨") : QStringLiteral("下跌");
}
QString extremeWord(int dir) {
  return dir > 0 ? QStringLiteral("高") : QStringLiteral("低");
}
QString rangeText(double lower, double upper) {
  return QStringLiteral("[") + fmt(lower) + QStringLiteral(", ") + fmt(upper) + QStringLiteral("]");
}

struct Divergence {
  double area = 0;
  double refArea = 0;
  double amplitude = 0;
  double refAmplitude = 0;
  bool macd() const { return area < refArea; }
  bool price() const { return amplitude < refAmplitude; }
};

class Analyzer {
 public:
  Analyzer(const std::vector<StrokePoint> &points, const std::vector<ProcessedBar> &processed,
           const std::vector<MacdValue> &macd, const std::vector<BoundaryGap> &gaps)
      : _p(points), _processed(processed), _gaps(gaps) {
    _up.assign(macd.size() + 1, 0);
    _down.assign(macd.size() + 1, 0);
    for (std::size_t i = 0; i < macd.size(); ++i) {
      _up[i + 1] = _up[i] + std::max(macd[i].macd, 0.0);
      _down[i + 1] = _down[i] + std::max(-macd[i].macd, 0.0);
    }
  }

  StructureAnalysis run() {
    const int n = static_cast<int>(_p.size());
    _out.stages.resize(n);
    if (n == 0) return std::move(_out);
    annotateGaps();
    _dir = _p[0].top ? -1 : 1;
    set(0, QStringLiteral("A"), {},
        QStringLiteral("结构起点：") + moveWord(_dir) + QStringLiteral("结构自此开始（A）。"));
    for (int i = 1; i < n; ++i) {
      if (_pivotActive) {
        pivotStep(i);
      } else {
        roundStep(i, i - _a);
      }
    }
    _out.currentAnchor = _a;
    for (SignalEvent &e : _out.signals) e.confirmed = e.point < n - 1;
    finishGaps();
    return std::move(_out);
  }

 private:
  double price(int i) const { return _p[i].price; }
  static bool beyond(double x, double ref, int dir) { return dir > 0 ? x > ref : x < ref; }
  int strokeDir(int end) const { return price(end) > price(end - 1) ? 1 : -1; }

  // MACD histogram area of a stroke, counted on its own side of zero.
  double area(int end) const {
    const std::size_t from = std::min<std::size_t>(_p[end - 1].rawBar, _up.size() - 1);
    const std::size_t to = std::min<std::size_t>(_p[end].rawBar + 1, _up.size() - 1);
    const std::vector<double> &prefix = strokeDir(end) > 0 ? _up : _down;
    return to > from ? prefix[to] - prefix[from] : 0;
  }

  Divergence measure(int end, int ref) const {
    return {area(end), area(ref), std::abs(price(end) - price(end - 1)),
            std::abs(price(ref) - price(ref - 1))};
  }

  static QString divergenceText(const Divergence &d) {
    return QStringLiteral("MACD面积 ") + fmt(d.area) + QStringLiteral(" 对比 ") + fmt(d.refArea) +
           (d.macd() ? QStringLiteral("，MACD背离") : QStringLiteral("，MACD未背离")) +
           QStringLiteral("；幅度 ") + fmt(d.amplitude) + QStringLiteral(" 对比 ") +
           fmt(d.refAmplitude) +
           (d.price() ? QStringLiteral("，价格背离。") : QStringLiteral("，价格未背离。"));
  }

  void set(int i, const QString &flag, const QString &reason, const QString &text) {
    PointStage &s = _out.stages[i];
    if (flag == QLatin1String("A") && !s.flag.isEmpty() && s.flag != flag) {
      s.changeLog = s.flag + QStringLiteral("→") + flag;
    }
    s.flag = flag;
    s.reason = reason;
    s.explanation = text;
    s.macdDivergence.reset();
    s.macdInfo.reset();
  }

  void markDivergence(int i, const QString &flag, const Divergence &d, const QString &text) {
    PointStage &s = _out.stages[i];
    s.flag = flag;
    s.explanation = text + divergenceText(d);
    s.macdDivergence = d.macd();
    const QString filled = QStringLiteral("▼"), hollow = QStringLiteral("▽");
    s.macdInfo = (d.macd() ? filled : hollow) + (d.price() ? filled : hollow);
  }

  void setB(int i) {
    set(i, QStringLiteral("B"), {},
        QStringLiteral("A点之后第一笔的终点（B），") + moveWord(_dir) +
            QStringLiteral("结构的进入段在此结束。"));
  }
  void setC(int i) {
    set(i, QStringLiteral("C"), {}, QStringLiteral("B段之后的回调未破A点（C）。"));
  }

  void roundStep(int i, int k) {
    if (k == 1) {
      setB(i);
    } else if (k == 2) {
      if (beyond(price(i), price(_a), -_dir)) {
        // The pullback broke A: the move really began at B, the other way.
        const int b = i - 1;
        _dir = -_dir;
        _a = b;
        _secondFor = -1;
        set(b, QStringLiteral("A"), QStringLiteral("A3"),
            QStringLiteral("C点越过A点，结构向前追溯：此分型被重新识别为") + moveWord(_dir) +
                QStringLiteral("结构的A点。"));
        setB(i);
        return;
      }
      setC(i);
      if (_secondFor >= 0) emitSecond(i);
      _secondFor = -1;
    } else if (k == 3) {
      set(i, QStringLiteral("D"), {}, QStringLiteral("C点之后的一笔（D）。"));
      if (beyond(price(i), price(_a + 1), _dir)) {
        markDivergence(i - 1, QStringLiteral("C2"), measure(i, _a + 1),
                       QStringLiteral("C点之后的") + moveWord(_dir) +
                           QStringLiteral("笔越过B点，结构确认（C2）。"));
      }
    } else {
      formPivot(i);
    }
  }

  void formPivot(int e) {
    const int b = _a + 1, c = _a + 2, d = _a + 3;
    // B and D are one kind, C and E the other; the inner edges make the
    // range. Of two at the same price the later one gives the edge.
    int bd, ce;
    double upper, lower;
    if (_dir > 0) {
      bd = price(d) <= price(b) ? d : b;
      ce = price(e) >= price(c) ? e : c;
      upper = price(bd);
      lower = price(ce);
    } else {
      bd = price(d) >= price(b) ? d : b;
      ce = price(e) <= price(c) ? e : c;
      lower = price(bd);
      upper = price(ce);
    }
    if (upper > lower) {
      _pivotActive = true;
      _out.pivots.push_back({b, e, bd, ce, upper, lower});
      _roundExtreme = beyond(price(d), price(b), _dir) ? price(d) : price(b);
      set(e, QStringLiteral("E"), {},
          QStringLiteral("B、C、D、E之间的三笔重叠，形成中枢") + rangeText(lower, upper) +
              QStringLiteral("（E）。"));
      return;
    }
    set(c, QStringLiteral("A"), QStringLiteral("A4"),
        QStringLiteral("B、C、D、E之间的三笔没有重叠，结构分解：C点被重新识别为") + moveWord(_dir) +
            QStringLiteral("结构的A点。"));
    _a = c;
    setB(d);
    setC(e);
  }

  void pivotStep(int i) {
    PivotRange &z = _out.pivots.back();
    const double lo = std::min(price(i - 1), price(i));
    const double hi = std::max(price(i - 1), price(i));
    const bool overlaps = lo < z.upper && hi > z.lower;
    if (_pendingReversal == i - 1) {
      _pendingReversal = -1;
      // After a divergent leave the structure turns once a stroke comes back
      // into the pivot; staying outside is a third kind instead.
      if (overlaps) {
        reverseAt(i - 1);
        roundStep(i, 1);
        return;
      }
    }
    if (overlaps) {
      z.lastPoint = i;
      if (strokeDir(i) == _dir && beyond(price(i), _roundExtreme, _dir)) {
        _roundExtreme = price(i);
        const Divergence d = measure(i, _a + 1);
        markDivergence(i - 1, QStringLiteral("E2"), d,
                       QStringLiteral("离开中枢的") + moveWord(_dir) +
                           QStringLiteral("笔自此开始并创出新") + extremeWord(_dir) +
                           QStringLiteral("，与进入段A-B比较（E2）："));
        set(i, QStringLiteral("E"), {},
            QStringLiteral("离开段的终点，结构延伸至新") + extremeWord(_dir) +
                QStringLiteral("（E）。"));
        if (d.macd()) {
          emitFirst(i, d, z);
          _pendingReversal = i;
        }
      } else {
        set(i, QStringLiteral("D1"), {},
            QStringLiteral("该笔仍与中枢") + rangeText(z.lower, z.upper) +
                QStringLiteral("重叠，中枢延伸（D1）。"));
      }
      return;
    }
    // The stroke lies wholly outside: the pullback after a leave did not return.
    const int side = lo >= z.upper ? 1 : -1;
    emitThird(i, side, z);
    _pivotActive = false;
    _dir = side;
    _a = i;
    _secondFor = -1;
    set(i, QStringLiteral("A"), QStringLiteral("A5"),
        QStringLiteral("回抽未回到中枢") + rangeText(z.lower, z.upper) +
            (side > 0 ? QStringLiteral("，第三类买点") : QStringLiteral("，第三类卖点")) +
            QStringLiteral("确认突破，此点成为新的A点。"));
  }

  void reverseAt(int j) {
    _pivotActive = false;
    const int old = _dir;
    _dir = -_dir;
    _a = j;
    _secondFor = _firstEvent;
    set(j, QStringLiteral("A"), QStringLiteral("A1"),
        QStringLiteral("离开段背驰后原") + moveWord(old) + QStringLiteral("结构反向，此点成为") +
            moveWord(_dir) + QStringLiteral("结构的新A点。"));
  }

  void emitFirst(int i, const Divergence &d, const PivotRange &z) {
    SignalEvent e;
    e.kind = _dir > 0 ? SignalKind::firstSell : SignalKind::firstBuy;
    e.point = i;
    e.triggerPrice = e.invalidationPrice = price(i);
    e.centerUpper = z.upper;
    e.centerLower = z.lower;
    e.macdDivergence = d.macd();
    e.priceDivergence = d.price();
    e.title = _dir > 0 ? QStringLiteral("第一类卖点：上涨离开段背驰")
                       : QStringLiteral("第一类买点：下跌离开段背驰");
    e.reasons << QStringLiteral("离开中枢") + rangeText(z.lower, z.upper) + QStringLiteral("的") +
                     moveWord(_dir) + QStringLiteral("笔创出新") + extremeWord(_dir) +
                     QStringLiteral(" ") + fmt(price(i))
              << QStringLiteral("离开段MACD面积 ") + fmt(d.area) +
                     QStringLiteral(" 小于进入段的 ") + fmt(d.refArea)
              << (d.price() ? QStringLiteral("离开段幅度 ") + fmt(d.amplitude) +
                                  QStringLiteral(" 小于进入段的 ") + fmt(d.refAmplitude)
                            : QStringLiteral("离开段幅度未小于进入段"));
    _firstEvent = static_cast<int>(_out.signals.size());
    _out.signals.push_back(std::move(e));
  }

  void emitSecond(int i) {
    const SignalEvent &first = _out.signals[_secondFor];
    SignalEvent e;
    e.kind = _dir > 0 ? SignalKind::secondBuy : SignalKind::secondSell;
    e.point = i;
    e.triggerPrice = price(i);
    e.invalidationPrice = first.triggerPrice;
    e.centerUpper = first.centerUpper;
    e.centerLower = first.centerLower;
    e.firstKindEvent = _secondFor;
    const QString kind = _dir > 0 ? QStringLiteral("买") : QStringLiteral("卖");
    e.title = QStringLiteral("第二类") + kind + QStringLiteral("点：回调不破第一类") + kind +
              QStringLiteral("点");
    e.reasons << QStringLiteral("第一类") + kind + QStringLiteral("点 ") + fmt(first.triggerPrice) +
                     QStringLiteral(" 之后的首次回调")
              << QStringLiteral("回调终点 ") + fmt(price(i)) +
                     (_dir > 0 ? QStringLiteral(" 高于") : QStringLiteral(" 低于")) +
                     QStringLiteral("第一类") + kind + QStringLiteral("点");
    _out.signals.push_back(std::move(e));
  }

  void emitThird(int i, int side, const PivotRange &z) {
    SignalEvent e;
    e.kind = side > 0 ? SignalKind::thirdBuy : SignalKind::thirdSell;
    e.point = i;
    e.triggerPrice = price(i);
    e.invalidationPrice = side > 0 ? z.upper : z.lower;
    e.centerUpper = z.upper;
    e.centerLower = z.lower;
    e.title = side > 0 ? QStringLiteral("第三类买点：向上离开中枢后回抽不回")
                       : QStringLiteral("第三类卖点：向下离开中枢后反抽不回");
    e.reasons << (side > 0 ? QStringLiteral("回抽低点 ") + fmt(price(i)) +
                                 QStringLiteral(" 未回到中枢上沿 ") + fmt(z.upper)
                           : QStringLiteral("反抽高点 ") + fmt(price(i)) +
                                 QStringLiteral(" 未回到中枢下沿 ") + fmt(z.lower))
              << QStringLiteral("中枢区间 ") + rangeText(z.lower, z.upper);
    _out.signals.push_back(std::move(e));
  }

  // The last boundary gap in each stroke's own direction.
  void annotateGaps() {
    for (int j = 1; j < static_cast<int>(_p.size()); ++j) {
      const int from = _p[j - 1].rawBar, to = _p[j].rawBar;
      auto it = std::upper_bound(_gaps.begin(), _gaps.end(), to,
                                 [](int bar, const BoundaryGap &g) { return bar < g.bar; });
      while (it != _gaps.begin()) {
        --it;
        if (it->bar <= from) break;
        if (it->up == (strokeDir(j) > 0)) {
          _out.stages[j].gapBar = it->bar;
          break;
        }
      }
    }
  }

  void finishGaps() {
    for (int j = 0; j < static_cast<int>(_p.size()); ++j) {
      PointStage &s = _out.stages[j];
      if (s.gapBar < 0) continue;
      if (s.reason.isEmpty()) {
        const ProcessedBar &pb = _processed[_p[j].processed];
        const bool atPoint = s.gapBar >= pb.first && s.gapBar <= pb.last;
        s.reason = atPoint ? QStringLiteral("TK") : QStringLiteral("TK2");
      }
      s.explanation += QStringLiteral("交易边界跳空参与了该点或连线的形成。");
    }
  }

  const std::vector<StrokePoint> &_p;
  const std::vector<ProcessedBar> &_processed;
  const std::vector<BoundaryGap> &_gaps;
  std::vector<double> _up, _down;  // prefix sums of the histogram's two sides
  StructureAnalysis _out;
  int _a = 0;
  int _dir = 1;
  bool _pivotActive = false;
  double _roundExtreme = 0;
  int _pendingReversal = -1;
  int _secondFor = -1;   // first-kind event whose second kind is awaited
  int _firstEvent = -1;  // the first-kind event of a pending reversal
};

}  // namespace

bool isBuy(SignalKind kind) {
  return kind == SignalKind::firstBuy || kind == SignalKind::secondBuy ||
         kind == SignalKind::thirdBuy;
}

QString signalTypeName(SignalKind kind) {
  switch (kind) {
    case SignalKind::firstBuy:
      return QStringLiteral("FirstBuy");
    case SignalKind::firstSell:
      return QStringLiteral("FirstSell");
    case SignalKind::secondBuy:
      return QStringLiteral("SecondBuy");
    case SignalKind::secondSell:
      return QStringLiteral("SecondSell");
    case SignalKind::thirdBuy:
      return QStringLiteral("ThirdBuy");
    case SignalKind::thirdSell:
      return QStringLiteral("ThirdSell");
  }
  return {};
}

StructureAnalysis analyzeStructure(const std::vector<StrokePoint> &points,
                                   const std::vector<ProcessedBar> &processed,
                                   const std::vector<MacdValue> &macd,
                                   const std::vector<BoundaryGap> &gaps) {
  return Analyzer(points, processed, macd, gaps).run();
}

}  // namespace pqs
