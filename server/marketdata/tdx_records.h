#pragma once

#include "server/marketdata/file_bar.h"

#include <QByteArray>
#include <QtGlobal>

#include <vector>

namespace pqs::tdx {

// The records of 通达信's day and minute files: little-endian, 32 bytes each.
//  .day:        uint32 date YYYYMMDD; uint32 open, high, low, close (yuan × 100);
//               float32 turnover (yuan); uint32 volume (shares); uint32 reserved.
//  .lc1, .lc5:  uint16 date ((year - 2004) × 2048 + month × 100 + day); uint16
//               the bar's end in minutes since midnight; float32 open, high,
//               low, close; float32 turnover; uint32 volume; uint32 reserved.
constexpr qsizetype kRecordBytes = 32;

enum class FileKind { Day, Minute };

// Some tools write a minute file's four prices as integers × 100 instead of
// floats.
enum class PriceForm { Float, Integer };

// The time of one record (as FileBar::time), or -1 when its date or time is
// impossible.
qint64 recordTime(FileKind kind, const char *record);

// Which form the prices of `count` minute records take: read as the other
// form, a price is absurd (a float read of an integer price is a tiny
// denormal, an integer read of a float price is millions of yuan).
PriceForm detectPriceForm(const char *records, qsizetype count);

// Appends the usable records among `count` to `out`, counting the others in
// `problems`. Float prices are rounded to a tenth of a fen, which float32
// holds them to.
void decodeRecords(FileKind kind, PriceForm form, const char *records, qsizetype count,
                   std::vector<FileBar> &out, BarProblems &problems);

// The record of `bar` as a file of `kind` writes it (prices of a minute file
// in `form`), for the tools that make such files.
QByteArray encodeRecord(FileKind kind, PriceForm form, const FileBar &bar);

}  // namespace pqs::tdx
