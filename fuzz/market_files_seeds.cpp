// Writes well-formed inputs for market_files_fuzz into the given folder: a
// day file, minute files in both price forms, CSV exports with Chinese and
// English headers and names.csv, each after the window byte.
#include "server/marketdata/tdx_records.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>

#include <cstdio>

namespace {

using pqs::FileBar;
namespace tdx = pqs::tdx;

QByteArray records(tdx::FileKind kind, tdx::PriceForm form, int count, int stepSeconds) {
  QByteArray out;
  for (int i = 0; i < count; ++i) {
    const double p = 10 + (i % 7) * 0.13;
    const FileBar b{pqs::filetime::of(2024, 3, 4) + 9 * 3600 + 1800 + qint64(i) * stepSeconds,
                    p,
                    p + 0.2,
                    p - 0.1,
                    p + 0.05,
                    1000.0 + i,
                    12345.5 + i};
    out += tdx::encodeRecord(kind, form, b);
  }
  return out;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CORPUS_DIR\n", argv[0]);
    return 2;
  }
  const QString dir = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(dir);
  QStringEncoder gbk("GBK");
  const QByteArray chinese = QString("日期,时间,开盘,最高,最低,收盘,成交量,成交额\n").toUtf8();
  const struct {
    const char *name;
    char window;
    QByteArray file;
  } seeds[] = {
      {"day", 0, records(tdx::FileKind::Day, tdx::PriceForm::Integer, 40, 86400)},
      {"minute-float", 1, records(tdx::FileKind::Minute, tdx::PriceForm::Float, 40, 60)},
      {"minute-integer", 3, records(tdx::FileKind::Minute, tdx::PriceForm::Integer, 40, 300)},
      {"csv-english", 0,
       "date,open,high,low,close,volume,amount\n2024-03-04,10,10.5,9.8,10.2,100,1000\n"
       "2024-03-05,10.2,10.6,10.1,10.4,120,1250\n"},
      {"csv-chinese", 5,
       chinese + "2024-03-05,09:35,10,10.5,9.8,10.2,100,1000\n2024-03-05,10:05,10.2,10.6,10.1,"
                 "10.4,120,1250\n"},
      {"csv-gbk", 7,
       QByteArray(gbk.encode(QString("时间,开盘,最高,最低,收盘,成交量"))) +
           "\r\n20240305093500000,10,10.5,9.8,10.2,100\r\n20240305094000000,10,10.5,9.8,10.2,"
           "100\r\n"},
      {"names", 0,
       QString("code,name,initials\nsh600519,贵州茅台,GZMT\n000001.SZ,平安银行\n").toUtf8()},
  };
  for (const auto &s : seeds) {
    QFile f(dir + QLatin1Char('/') + QLatin1String(s.name));
    if (!f.open(QIODevice::WriteOnly)) return 1;
    f.write(QByteArray(1, s.window) + s.file);
  }
  return 0;
}
