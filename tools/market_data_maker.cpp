#include "market_data_maker.h"

#include "server/market/bar_building.h"
#include "server/market/exchange_calendar.h"
#include "server/market/market_universe.h"
#include "server/market/price_limits.h"
#include "server/market/trading_sessions.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

using pqs::FileBar;
namespace tdx = pqs::tdx;

// The standard fixes mt19937_64's numbers, not those of its distributions:
// values are taken from its bits, so every platform writes the same files.
class Random {
 public:
  explicit Random(quint64 seed) : _engine(seed) {}
  double uniform() { return (double(_engine() >> 11) + 0.5) / 9007199254740992.0; }
  double normal() {
    const double u = uniform(), v = uniform();
    return std::sqrt(-2 * std::log(u)) * std::cos(2 * M_PI * v);
  }

 private:
  std::mt19937_64 _engine;
};

double cents(double v) {
  return std::max(0.01, std::round(v * 100) / 100);
}

qint64 timeOf(const QDate &d, int seconds = 0) {
  return pqs::filetime::of(d.year(), d.month(), d.day(), seconds);
}

// Syllables of made-up company names, with their pinyin initials.
const char *const kFirst[] = {"华", "中", "东", "海", "新", "金", "天", "国", "长", "恒",
                              "北", "南", "宏", "泰", "安", "丰", "永", "通", "荣", "信"};
const char kFirstInitial[] = "ZZDHXJTGCHBNHTAFYTRX";
const char *const kSecond[] = {"光", "源", "达", "盛", "润", "瑞", "科", "远",
                               "峰", "兴", "祥", "鑫", "创", "联", "明", "星"};
const char kSecondInitial[] = "GYDSRRKYFXXXCLMX";
const char *const kTrade[] = {"科技", "医药", "电子", "银行", "能源", "材料", "重工",
                              "食品", "化工", "地产", "传媒", "证券", "汽车", "电力"};
const char *const kTradeInitials[] = {"KJ", "YY", "DZ", "YH", "NY", "CL", "ZG",
                                      "SP", "HG", "DC", "CM", "ZQ", "QC", "DL"};

struct Named {
  QString code, name, initials;
};

bool isMainIndex(int k) {
  return k < int(pqs::mainIndexes().size());
}

Named nameOf(int k, const QString &code) {
  if (isMainIndex(k)) {
    const pqs::MainIndex &index = pqs::mainIndexes()[size_t(k)];
    return {code, QString::fromUtf8(index.name), QString::fromLatin1(index.initials)};
  }
  const int a = k % 20, b = (k / 20) % 16, t = (k / 320) % 14;
  return {
      code,
      QString::fromUtf8(kFirst[a]) + QString::fromUtf8(kSecond[b]) + QString::fromUtf8(kTrade[t]),
      QString(QChar(kFirstInitial[a])) + QChar(kSecondInitial[b]) +
          QString::fromLatin1(kTradeInitials[t])};
}

bool writeAll(const QString &path, const QByteArray &bytes, QString *error) {
  QFile f(path);
  if (f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size())
    return true;
  *error = QStringLiteral("cannot write %1: %2").arg(path, f.errorString());
  return false;
}

// One trading day's minute bars, a bridge from the day's open to its close.
std::vector<FileBar> dayMinutes(Random &rng, const QDate &day, double open, double close,
                                double sigma, double dayVolume) {
  const auto sessions = pqs::sessionTimes(pqs::sessions::stocks(),
                                          pqs::ExchangeCalendar::instance().ordinalOnOrBefore(day));
  const int n = 240;
  std::vector<double> path(n + 1, 0.0);
  for (int i = 1; i <= n; ++i) path[size_t(i)] = path[size_t(i - 1)] + rng.normal();
  const double step = sigma / std::sqrt(double(n));
  std::vector<FileBar> out;
  out.reserve(n);
  double prev = open;
  int i = 0;
  for (const auto &[start, end] : sessions) {
    for (QDateTime t = start.addSecs(60); t <= end; t = t.addSecs(60)) {
      ++i;
      const double f = double(i) / n;
      const double c = i == n
                           ? close
                           : cents(open * std::exp((path[size_t(i)] - f * path[size_t(n)]) * step) *
                                   std::pow(close / open, f));
      const double wiggle = std::abs(rng.normal()) * step * 0.4;
      FileBar b;
      b.time = timeOf(t.date(), t.time().msecsSinceStartOfDay() / 1000);
      b.open = prev;
      b.close = c;
      b.high = cents(std::max(prev, c) * (1 + wiggle));
      b.low = cents(std::min(prev, c) * (1 - wiggle));
      b.volume = std::round(dayVolume / n * (0.6 + 1.6 * std::pow(2 * f - 1, 2)) *
                            (0.5 + rng.uniform()) / 100) *
                 100;
      b.amount = b.volume * (b.open + b.close) / 2;
      out.push_back(b);
      prev = c;
    }
  }
  return out;
}

}  // namespace

QDate lastTradingDayOnOrBefore(const QDate &day) {
  const auto &calendar = pqs::ExchangeCalendar::instance();
  return calendar.tradingDay(calendar.ordinalOnOrBefore(day));
}

QStringList marketDataCodes(int count) {
  QStringList out;
  for (const pqs::MainIndex &index : pqs::mainIndexes()) out << QString::fromLatin1(index.code);
  // Shanghai main board, Shenzhen main board and ChiNext in turn.
  for (int k = 0; int(out.size()) < count; ++k) {
    switch (k % 3) {
      case 0:
        out << QStringLiteral("sh%1").arg(600000 + k / 3, 6, 10, QLatin1Char('0'));
        break;
      case 1:
        out << QStringLiteral("sz%1").arg(1 + k / 3, 6, 10, QLatin1Char('0'));
        break;
      default:
        out << QStringLiteral("sz%1").arg(300001 + k / 3, 6, 10, QLatin1Char('0'));
    }
  }
  out = out.mid(0, count);
  return out;
}

bool makeMarketData(const QString &dir, const MarketDataPlan &plan, QString *error) {
  const auto &calendar = pqs::ExchangeCalendar::instance();
  const QDate end = lastTradingDayOnOrBefore(plan.end.isValid() ? plan.end : QDate::currentDate());
  std::vector<QDate> days;
  for (QDate d = end.addYears(-plan.years).addDays(1); d <= end; d = d.addDays(1))
    if (calendar.isTradingDay(d)) days.push_back(d);
  const std::size_t minuteFrom = days.size() - std::min(days.size(), size_t(plan.minuteDays));

  for (const char *market : {"sh", "sz"})
    for (const char *kind : {"lday", "minline", "fzline"})
      if (!QDir().mkpath(QStringLiteral("%1/vipdoc/%2/%3").arg(dir, market, kind))) {
        *error = QStringLiteral("cannot make the folders under %1").arg(dir);
        return false;
      }
  QByteArray names = "code,name,initials\n";
  const QStringList codes = marketDataCodes(plan.codes);
  for (int k = 0; k < int(codes.size()); ++k) {
    const QString &code = codes[k];
    const Named n = nameOf(k, code);
    names += QStringLiteral("%1,%2,%3\n").arg(n.code, n.name, n.initials).toUtf8();
    Random rng(plan.seed * 7919 + quint64(k));
    const bool index = isMainIndex(k);
    double price = index ? 3000 + 8000 * rng.uniform() : 3 + 60 * std::pow(rng.uniform(), 2);
    const double sigma = index ? 0.012 : 0.015 + 0.02 * rng.uniform();
    pqs::Instrument stock;
    stock.code = code;
    // An index has no band; 10 % only keeps its walk from a jump no index makes.
    const double limit = index ? 0.1 : pqs::limitRatio(stock);
    const double baseVolume = (index ? 3e10 : 2e7) / price;
    std::vector<FileBar> daily, minutes;
    daily.reserve(days.size());
    for (std::size_t d = 0; d < days.size(); ++d) {
      const double move = std::clamp(sigma * rng.normal(), -limit * 0.98, limit * 0.98);
      const double open = cents(price * (1 + 0.25 * sigma * rng.normal()));
      const double close = cents(price * std::exp(move));
      const double volume =
          std::round(baseVolume * std::exp(0.3 * rng.normal()) * (1 + 8 * std::abs(move)));
      if (d >= minuteFrom) {
        auto dayBars = dayMinutes(rng, days[d], open, close, sigma, volume);
        auto built = pqs::barbuilding::build(dayBars, pqs::sessions::stocks(), 86400, false);
        daily.push_back(built.front());
        minutes.insert(minutes.end(), dayBars.begin(), dayBars.end());
      } else {
        const double reach = std::abs(rng.normal()) * sigma * 0.6;
        FileBar b{timeOf(days[d]),
                  open,
                  cents(std::max(open, close) * (1 + reach)),
                  cents(std::min(open, close) * (1 - reach)),
                  close,
                  volume,
                  0};
        b.amount = volume * (open + close) / 2;
        daily.push_back(b);
      }
      price = close;
    }
    const auto fiveMinutes = pqs::barbuilding::build(minutes, pqs::sessions::stocks(), 300, false);
    const QString market = code.left(2);
    const auto records = [](tdx::FileKind kind, tdx::PriceForm form,
                            const std::vector<FileBar> &bars) {
      QByteArray out;
      out.reserve(qsizetype(bars.size()) * tdx::kRecordBytes);
      for (const FileBar &b : bars) out += tdx::encodeRecord(kind, form, b);
      return out;
    };
    const QString base = QStringLiteral("%1/vipdoc/%2/").arg(dir, market);
    if (!writeAll(base + "lday/" + code + ".day",
                  records(tdx::FileKind::Day, tdx::PriceForm::Integer, daily), error) ||
        (!minutes.empty() &&
         (!writeAll(base + "minline/" + code + ".lc1",
                    records(tdx::FileKind::Minute, plan.minuteForm, minutes), error) ||
          !writeAll(base + "fzline/" + code + ".lc5",
                    records(tdx::FileKind::Minute, plan.minuteForm, fiveMinutes), error))))
      return false;
  }
  return writeAll(dir + "/names.csv", names, error);
}
