#pragma once

#include <QByteArray>
#include <QNetworkReply>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>

namespace pq {

// What came back from one HTTP exchange.
struct HttpOutcome {
  int status = 0;  // the HTTP status, 0 when none came
  QByteArray body;
  QNetworkReply::NetworkError error = QNetworkReply::NoError;
  QString errorString;  // with the address's query removed
  bool timedOut = false;

  bool ok() const { return error == QNetworkReply::NoError; }
};

// Waits for `reply` to finish and deletes it later. The send time-out runs
// until the request body has gone out, the receive time-out from then on;
// either one aborts the exchange. A reply destroyed by its manager ends the
// wait as an aborted exchange, so no waiter is left behind.
QCoro::Task<HttpOutcome> finishHttpExchange(QNetworkReply *reply,
                                            std::chrono::milliseconds sendTimeout,
                                            std::chrono::milliseconds receiveTimeout);

}  // namespace pq
