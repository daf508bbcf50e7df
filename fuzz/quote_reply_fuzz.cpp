// Reads arbitrary bytes as the quote service's reply, then takes each quote
// as the watchlist does: stored as a record and read back at the next start.
// A crash, a sanitizer report, a code that is not in the store's lower-case
// form or a number that is not finite is a finding.
#include "data/quotes/quote_service.h"
#include "data/watchlist/watch_stock.h"
#include "wire/log.h"

#include <boost/json.hpp>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

bool finite(const std::optional<double> &v) {
  return !v || std::isfinite(*v);
}

void check(const QString &code, const pq::WatchStock &q) {
  const bool ok = !code.isEmpty() && q.code == code && code == code.toLower() &&
                  std::isfinite(q.price) && std::isfinite(q.change) && std::isfinite(q.changePct) &&
                  std::isfinite(q.open) && std::isfinite(q.high) && std::isfinite(q.low) &&
                  std::isfinite(q.turnoverRate) && finite(q.volume) && finite(q.turnover) &&
                  (!q.quoteTime || q.quoteTime->isValid());
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  pq::setLogSink([](const QString &) {});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const QByteArray body(reinterpret_cast<const char *>(data), qsizetype(size));
  const pq::QuoteService::Quotes quotes = pq::QuoteService::parseReply(body);
  for (auto it = quotes.cbegin(); it != quotes.cend(); ++it) {
    check(it.key(), it.value());
    (void)pq::QuoteService::isQuotableCode(it.key());
    const std::string stored = boost::json::serialize(it.value().toJson());
    boost::system::error_code ec;
    const boost::json::value back = boost::json::parse(stored, ec);
    if (ec || !back.is_object()) std::abort();
    (void)pq::WatchStock::fromJson(back.get_object());
  }
  return 0;
}
