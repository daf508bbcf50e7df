/*
 * Turns a reply's bytes into text by trying GBK, then the system encoding, then UTF-8. The first
 * two results are dropped when they look garbled; the last is returned as it comes, with U+FFFD
 * for bytes it cannot read.
 */
#include "data/quotes/gbk_decoder.h"

#include "wire/log.h"

#include <QStringDecoder>

namespace pq {

bool isGarbled(QStringView text) {
  if (text.isEmpty()) return false;
  qsizetype latin1Range = 0;
  for (QChar c : text) {
    if (c == QChar::ReplacementCharacter) return true;
    // Surrogate halves are never in U+0080-U+00FF, so a pair counts at most once.
    if (c.unicode() >= 0x80 && c.unicode() <= 0xFF) ++latin1Range;
  }
  // With 5 units, 2 in the range reach the 1.5 needed and count as garbled; 1 of 4 stays below 1.2
  // and passes.
  return latin1Range > 0 && double(latin1Range) >= 0.3 * double(text.size());
}

namespace {

std::optional<QString> decodeStrict(QStringDecoder &decoder, const QByteArray &bytes) {
  QString text = decoder.decode(bytes);
  if (decoder.hasError() || isGarbled(text)) return std::nullopt;
  return text;
}

}  // namespace

QString decodeGbk(const QByteArray &bytes) {
  QStringDecoder gbk("GBK", QStringDecoder::Flag::Stateless);
  if (gbk.isValid()) {
    QString text = gbk.decode(bytes);
    if (!isGarbled(text)) return text;
    logLine(QStringLiteral("[Quote] GBK 解码结果为乱码"));
  } else {
    logLine(QStringLiteral("[Quote] GBK 解码器不可用"));
  }
  QStringDecoder system(QStringDecoder::System, QStringDecoder::Flag::Stateless);
  if (auto text = decodeStrict(system, bytes)) return *text;
  return QString::fromUtf8(bytes);
}

}  // namespace pq
