/*
 * Waits for a network reply under two time limits, one for sending and one for receiving, and
 * turns it into an outcome. Finish, destruction and abort on timeout all lead to the same
 * completer, which resumes the coroutine.
 */
#include "data/upload/http_exchange.h"

#include "core/util/completer.h"
#include "data/upload/picture_address.h"

#include <QPointer>
#include <QTimer>

#include <memory>

namespace pq {

QCoro::Task<HttpOutcome> finishHttpExchange(QNetworkReply *reply,
                                            std::chrono::milliseconds sendTimeout,
                                            std::chrono::milliseconds receiveTimeout) {
  Completer<bool> finished;  // false: the reply went away unfinished
  // Shared with the timer's handler, which may outlive this scope's direct use of the flag.
  auto timedOut = std::make_shared<bool>(false);
  auto *timer = new QTimer(reply);
  timer->setSingleShot(true);
  QObject::connect(timer, &QTimer::timeout, reply, [reply, timedOut] {
    *timedOut = true;
    reply->abort();
  });
  QObject::connect(reply, &QNetworkReply::uploadProgress, timer,
                   [timer, receiveTimeout](qint64 sent, qint64 total) {
                     // Once the upload is complete the receive limit starts. The interval test
                     // keeps repeated progress signals from restarting it.
                     if (total > 0 && sent >= total && timer->interval() != receiveTimeout.count())
                       timer->start(receiveTimeout);
                   });
  QObject::connect(reply, &QNetworkReply::finished, reply,
                   [finished]() mutable { finished.complete(true); });
  QObject::connect(reply, &QObject::destroyed, [finished]() mutable { finished.complete(false); });
  timer->start(sendTimeout);
  // A reply that finished earlier emits no further signal, so it is completed by hand.
  if (reply->isFinished()) finished.complete(true);

  QPointer<QNetworkReply> alive(reply);
  const bool done = co_await finished;
  HttpOutcome out;
  // A destroyed reply must not be touched, so this returns before any read from it.
  if (!done || !alive) {
    out.error = QNetworkReply::OperationCanceledError;
    co_return out;
  }
  timer->stop();
  out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  out.body = reply->readAll();
  out.error = reply->error();
  out.timedOut = *timedOut;
  if (out.error != QNetworkReply::NoError)
    out.errorString = redactAddressIn(reply->errorString(), reply->request().url());
  reply->deleteLater();
  co_return out;
}

}  // namespace pq
