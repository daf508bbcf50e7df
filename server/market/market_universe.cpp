#include "server/market/market_universe.h"

#include "server/marketdata/market_code.h"

#include <iterator>
#include <vector>

namespace pqs {
namespace {

struct StockSeed {
  const char *code, *name, *initials;
  double price, vol;
};

const StockSeed kStocks[] = {
    {"sh600519", "贵州茅台", "GZMT", 1680.0, 0.015}, {"sh601318", "中国平安", "ZGPA", 45.2, 0.018},
    {"sz000001", "平安银行", "PAYH", 11.3, 0.017},   {"sz300750", "宁德时代", "NDSD", 198.5, 0.028},
    {"sh600036", "招商银行", "ZSYH", 33.6, 0.016},   {"sh600000", "浦发银行", "PFYH", 7.4, 0.015},
    {"sh601398", "工商银行", "GSYH", 5.6, 0.010},    {"sh601288", "农业银行", "NYYH", 4.2, 0.010},
    {"sh600276", "恒瑞医药", "HRYY", 44.8, 0.022},   {"sh600887", "伊利股份", "YLGF", 28.9, 0.017},
    {"sh601012", "隆基绿能", "LJLN", 21.5, 0.030},   {"sh600030", "中信证券", "ZXZQ", 22.1, 0.022},
    {"sh601888", "中国中免", "ZGZM", 78.4, 0.026},   {"sh600900", "长江电力", "CJDL", 27.3, 0.011},
    {"sh601166", "兴业银行", "XYYH", 17.2, 0.015},   {"sh600309", "万华化学", "WHHX", 86.7, 0.021},
    {"sh601899", "紫金矿业", "ZJKY", 15.8, 0.025},   {"sh600031", "三一重工", "SYZG", 16.4, 0.023},
    {"sz000858", "五粮液", "WLY", 142.6, 0.020},     {"sz000333", "美的集团", "MDJT", 63.5, 0.018},
    {"sz000651", "格力电器", "GLDQ", 38.9, 0.017},   {"sz002594", "比亚迪", "BYD", 245.3, 0.027},
    {"sz002415", "海康威视", "HKWS", 31.2, 0.021},   {"sz000725", "京东方A", "JDFA", 4.1, 0.020},
    {"sz002475", "立讯精密", "LXJM", 30.6, 0.026},   {"sz300059", "东方财富", "DFCF", 14.7, 0.030},
    {"sz300015", "爱尔眼科", "AEYK", 13.9, 0.027},   {"sz002714", "牧原股份", "MYGF", 41.3, 0.024},
    {"sz000568", "泸州老窖", "LZLJ", 168.2, 0.022},  {"sz300760", "迈瑞医疗", "MRYL", 278.4, 0.019},
    {"sh688981", "中芯国际", "ZXGJ", 52.3, 0.032},   {"sh688111", "金山办公", "JSBG", 236.8, 0.033},
};

const MainIndex kMainIndexes[] = {
    {"sh000001", "上证指数", "SZZS", 3250.0, 0.010},
    {"sz399001", "深证成指", "SZCZ", 10450.0, 0.013},
    {"sz399006", "创业板指", "CYBZ", 2150.0, 0.017},
};

struct FuturesSeed {
  const char *exchange, *instrument, *product, *name, *initials, *expires;
  double price, vol, tick;
  bool night;
};

// Contracts of four exchanges; rb2601 has expired, for the tradable filters.
const FuturesSeed kFutures[] = {
    {"SHFE", "rb2705", "rb", "螺纹钢2705", "LWG", "2027-05-17", 3520, 0.014, 1, true},
    {"SHFE", "cu2702", "cu", "沪铜2702", "HT", "2027-02-15", 76800, 0.012, 10, true},
    {"SHFE", "au2706", "au", "沪金2706", "HJ", "2027-06-15", 612.5, 0.009, 0.02, true},
    {"DCE", "i2705", "i", "铁矿石2705", "TKS", "2027-05-20", 792.5, 0.020, 0.5, true},
    {"DCE", "m2705", "m", "豆粕2705", "DP", "2027-05-20", 2890, 0.012, 1, true},
    {"CZCE", "SR705", "SR", "白糖705", "BT", "2027-05-17", 5930, 0.010, 1, true},
    {"CZCE", "TA705", "TA", "PTA705", "PTA", "2027-05-17", 4860, 0.014, 2, true},
    {"CFFEX", "IF2703", "IF", "沪深300股指2703", "HS300", "2027-03-19", 3890.2, 0.013, 0.2, false},
    {"SHFE", "rb2601", "rb", "螺纹钢2601", "LWG", "2026-01-15", 3310, 0.014, 1, true},
};

}  // namespace

std::span<const MainIndex> mainIndexes() {
  return kMainIndexes;
}

MarketUniverse::MarketUniverse() {
  std::vector<StockSeed> stocks(std::begin(kStocks), std::end(kStocks));
  // The indexes are walked beside the stocks, at their own levels.
  for (const MainIndex &x : mainIndexes())
    stocks.push_back({x.code, x.name, x.initials, x.level, x.volatility});
  for (const auto &s : stocks) {
    Instrument i;
    i.kind = Instrument::Kind::Stock;
    i.code = QString::fromLatin1(s.code);
    i.name = QString::fromUtf8(s.name);
    i.initials = QString::fromLatin1(s.initials);
    i.exchange =
        i.code.startsWith(QLatin1String("sh")) ? QStringLiteral("SSE") : QStringLiteral("SZSE");
    i.basePrice = s.price;
    i.volatility = s.vol;
    i.priceTick = 0.01;
    i.sessions = sessions::stocks();
    _instruments << i;
  }
  for (const auto &f : kFutures) {
    Instrument i;
    i.kind = Instrument::Kind::Futures;
    i.exchange = QString::fromLatin1(f.exchange);
    i.instrumentId = QString::fromLatin1(f.instrument);
    i.productId = QString::fromLatin1(f.product);
    i.expireDate = QDate::fromString(QString::fromLatin1(f.expires), Qt::ISODate);
    i.code = i.displayCode().toLower();
    i.name = QString::fromUtf8(f.name);
    i.initials = QString::fromLatin1(f.initials);
    i.basePrice = f.price;
    i.volatility = f.vol;
    i.priceTick = f.tick;
    i.sessions = i.exchange == QLatin1String("CFFEX") ? sessions::indexFutures()
                                                      : sessions::commodityFutures(f.night);
    _instruments << i;
  }
}

QString Instrument::displayCode() const {
  if (kind == Kind::Stock) return code;
  return QStringLiteral("qh:") + exchange + QLatin1Char(':') + instrumentId;
}

QString Instrument::shortCode() const {
  return kind == Kind::Stock ? code.mid(2) : instrumentId;
}

const MarketUniverse &MarketUniverse::instance() {
  static const MarketUniverse u;
  return u;
}

bool Instrument::isIndex() const {
  return kind == Kind::Stock && marketcode::isIndexCode(code);
}

const Instrument *MarketUniverse::find(const QString &code) const {
  const QString c = code.trimmed().toLower();
  for (const auto &i : _instruments) {
    if (i.code == c) return &i;
    if (i.kind == Instrument::Kind::Stock && i.code.mid(2) == c) return &i;
  }
  return nullptr;
}

const Instrument *MarketUniverse::findFutures(const QString &exchange,
                                              const QString &instrumentId) const {
  const QString e = exchange.trimmed(), id = instrumentId.trimmed();
  for (const auto &i : _instruments)
    if (i.isFutures() && i.exchange.compare(e, Qt::CaseInsensitive) == 0 &&
        i.instrumentId.compare(id, Qt::CaseInsensitive) == 0)
      return &i;
  return nullptr;
}

}  // namespace pqs
