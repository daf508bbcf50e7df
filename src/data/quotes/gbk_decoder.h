#pragma once

#include <QByteArray>
#include <QString>

namespace pq {

// Text that came through the wrong decoder: it holds U+FFFD, or code points
// U+0080-U+00FF make up at least 0.3 of its UTF-16 length. Empty text is not.
bool isGarbled(QStringView text);

// The quote service's reply as text. It declares GBK, so GBK goes first; the
// system encoding and finally lenient UTF-8 are fallbacks. Never fails.
QString decodeGbk(const QByteArray &bytes);

}  // namespace pq
