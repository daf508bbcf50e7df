#pragma once

#include "data/watchlist/watch_stock.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>

class QNetworkAccessManager;

namespace pq {

struct QuoteTimeouts {
  std::chrono::milliseconds connect{5000};   // until the request is on the wire
  std::chrono::milliseconds receive{10000};  // longest pause while the reply arrives
  std::chrono::milliseconds overall{15000};  // the whole request, however it trickles
};

// Quotes of many stocks in one HTTP request to the public quote service:
// GET <base>/q=<code>,<code>,... answers GBK text with one line per code,
// v_<code>="<fields separated by ~>".
class QuoteService : public QObject {
  Q_OBJECT

 public:
  using Timeouts = QuoteTimeouts;
  using Quotes = QHash<QString, WatchStock>;  // lower-cased code -> quote-only entry
  // A reply is a few hundred bytes per code; anything past this is refused.
  static constexpr qint64 kMaxReplyBytes = 1024 * 1024;

  // `baseUrl` is the service's address ("http://host:port"); the path is fixed.
  explicit QuoteService(const QUrl &baseUrl, Timeouts timeouts = Timeouts{},
                        QObject *parent = nullptr);
  ~QuoteService() override;

  // One request for all `codes` that are in a form the service knows; others
  // are left out and logged. Never fails: a failure is logged and gives the
  // quotes read so far (none).
  QCoro::Task<Quotes> batchQuery(QStringList codes);
  // The same, but a failed request (address, network, time-out, HTTP status)
  // throws std::runtime_error with the reason.
  QCoro::Task<Quotes> fetchQuotes(QStringList codes);

  // Whether `code` may be sent: a market prefix ("sh", "sz", "bj", "hf") and
  // six digits, or a futures code "qh:EXCHANGE:INSTRUMENT" (letters and digits).
  static bool isQuotableCode(const QString &code);

  // A reply body read into quotes. Lines with fewer than 7 fields are skipped;
  // a garbled name is logged and left empty so a stored name survives.
  static Quotes parseReply(const QByteArray &body);

 private:
  QUrl _baseUrl;
  Timeouts _timeouts;
  QNetworkAccessManager *_manager;
};

}  // namespace pq
