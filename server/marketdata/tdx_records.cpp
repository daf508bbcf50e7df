#include "server/marketdata/tdx_records.h"

#include <QDate>
#include <QtEndian>

#include <bit>
#include <cmath>
#include <cstring>

namespace pqs::tdx {
namespace {

quint32 u32(const char *p) {
  return qFromLittleEndian<quint32>(p);
}

quint16 u16(const char *p) {
  return qFromLittleEndian<quint16>(p);
}

float f32(const char *p) {
  return std::bit_cast<float>(u32(p));
}

// The widest price range any market file holds.
bool plausiblePrice(double v) {
  return v >= 0.001 && v <= 1e7;
}

double roundedFloat(float v) {
  return std::round(double(v) * 1000) / 1000;
}

}  // namespace

qint64 recordTime(FileKind kind, const char *r) {
  if (kind == FileKind::Day) {
    const quint32 d = u32(r);
    return filetime::of(int(d / 10000), int(d / 100 % 100), int(d % 100));
  }
  const quint16 d = u16(r);
  const int monthDay = d % 2048;
  return filetime::of(2004 + d / 2048, monthDay / 100, monthDay % 100, int(u16(r + 2)) * 60);
}

PriceForm detectPriceForm(const char *records, qsizetype count) {
  qsizetype asFloat = 0, asInteger = 0;
  for (qsizetype i = 0; i < count; ++i) {
    const char *r = records + i * kRecordBytes;
    bool f = true, n = true;
    for (int k = 0; k < 4; ++k) {
      f = f && plausiblePrice(f32(r + 4 + 4 * k));
      n = n && plausiblePrice(u32(r + 4 + 4 * k) / 100.0);
    }
    asFloat += f;
    asInteger += n;
  }
  return asInteger > asFloat ? PriceForm::Integer : PriceForm::Float;
}

void decodeRecords(FileKind kind, PriceForm form, const char *records, qsizetype count,
                   std::vector<FileBar> &out, BarProblems &problems) {
  out.reserve(out.size() + std::size_t(count));
  for (qsizetype i = 0; i < count; ++i) {
    const char *r = records + i * kRecordBytes;
    FileBar b;
    b.time = recordTime(kind, r);
    const auto price = [&](int k) {
      const char *p = r + 4 + 4 * k;
      return kind == FileKind::Day || form == PriceForm::Integer ? u32(p) / 100.0
                                                                 : roundedFloat(f32(p));
    };
    b.open = price(0);
    b.high = price(1);
    b.low = price(2);
    b.close = price(3);
    b.amount = double(f32(r + 20));
    b.volume = double(u32(r + 24));
    if (acceptBar(b, problems)) out.push_back(b);
  }
}

QByteArray encodeRecord(FileKind kind, PriceForm form, const FileBar &bar) {
  QByteArray r(kRecordBytes, '\0');
  char *p = r.data();
  const qint64 days = bar.time / filetime::kDay;
  const QDate date = QDate(1970, 1, 1).addDays(days);
  const auto putPrice = [&](int k, double v) {
    if (kind == FileKind::Day || form == PriceForm::Integer)
      qToLittleEndian<quint32>(quint32(std::llround(v * 100)), p + 4 + 4 * k);
    else
      qToLittleEndian<quint32>(std::bit_cast<quint32>(float(v)), p + 4 + 4 * k);
  };
  if (kind == FileKind::Day) {
    qToLittleEndian<quint32>(quint32(date.year() * 10000 + date.month() * 100 + date.day()), p);
  } else {
    qToLittleEndian<quint16>(quint16((date.year() - 2004) * 2048 + date.month() * 100 + date.day()),
                             p);
    qToLittleEndian<quint16>(quint16(bar.time % filetime::kDay / 60), p + 2);
  }
  putPrice(0, bar.open);
  putPrice(1, bar.high);
  putPrice(2, bar.low);
  putPrice(3, bar.close);
  qToLittleEndian<quint32>(std::bit_cast<quint32>(float(bar.amount)), p + 20);
  qToLittleEndian<quint32>(quint32(std::llround(bar.volume)), p + 24);
  return r;
}

}  // namespace pqs::tdx
