/*
 * Fetches quotes for many codes in one HTTP request and reads the reply into a hash keyed by
 * lower-case code. fetchQuotes cleans the code list, builds the address, waits for the reply under
 * three time limits and a size cap, and hands the body to parseReply. Failures leave it as
 * exceptions, which batchQuery logs and turns into an empty result. Replies belong to the network
 * manager, so the destructor can find and abort those still running.
 */
#include "data/quotes/quote_service.h"

#include "data/quotes/exchange_time.h"
#include "data/quotes/gbk_decoder.h"
#include "wire/log.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>

#include <qcoro/qcoronetworkreply.h>

#include <cmath>
#include <memory>

namespace pq {

namespace {

// "-", empty and anything that is not a finite number read as 0.
double numberField(QStringView field) {
  if (field.isEmpty() || field == u"-") return 0;
  bool ok = false;
  const double v = field.toDouble(&ok);
  return ok && std::isfinite(v) ? v : 0;
}

double numberAt(const QList<QStringView> &f, qsizetype i) {
  return f.size() > i ? numberField(f[i]) : 0;
}

// A field given in units of `unit`: a finite field can still scale past what
// a double holds, and then reads as 0 too.
double scaled(double value, double unit) {
  const double v = value * unit;
  return std::isfinite(v) ? v : 0;
}

// Needs at least 7 fields, since indexes 3, 5 and 6 are read unchecked; parseReply skips shorter
// lines. The later fields are guarded, and a missing one gives 0 or no quote time.
WatchStock quoteFromFields(const QString &code, const QList<QStringView> &f) {
  WatchStock s;
  s.code = code;
  if (f.size() > 1) s.name = f[1].toString();
  s.price = numberField(f[3]);
  s.open = numberField(f[5]);
  // The field counts in hundreds: "12" becomes 1200. The turnover below counts in ten thousands,
  // so "3.5" becomes 35000.
  s.volume = scaled(numberField(f[6]), 100);
  if (f.size() > 30) s.quoteTime = parseTencentQuoteTime(f[30].toString());
  s.change = numberAt(f, 31);
  s.changePct = numberAt(f, 32);
  s.high = numberAt(f, 33);
  s.low = numberAt(f, 34);
  s.turnover = scaled(numberAt(f, 37), 10000);
  s.turnoverRate = numberAt(f, 38);
  return s;
}

// Log text for a rejected code: quoted, control characters escaped, bounded.
QString printable(const QString &code) {
  QString out = code.left(32);
  for (QChar &c : out)
    if (c.category() == QChar::Other_Control) c = QLatin1Char('?');
  return QLatin1Char('"') + out + QLatin1Char('"');
}

// Deletes through the event loop, because the waiting coroutine can be resumed from inside one of
// the reply's own signals, where a direct delete would pull the object from under its caller.
struct DeleteLater {
  void operator()(QObject *o) const { o->deleteLater(); }
};

}  // namespace

QuoteService::QuoteService(const QUrl &baseUrl, Timeouts timeouts, QObject *parent)
    : QObject(parent),
      _baseUrl(baseUrl),
      _timeouts(timeouts),
      _manager(new QNetworkAccessManager(this)) {}

QuoteService::~QuoteService() {
  // Waiting queries resume with an error now instead of never.
  for (QNetworkReply *reply : _manager->findChildren<QNetworkReply *>()) reply->abort();
}

bool QuoteService::isQuotableCode(const QString &code) {
  static const QRegularExpression form(
      QStringLiteral("^(?:(?:sh|sz|bj|hf)[0-9]{6}|qh:[a-z]+:[a-z0-9]+)$"),
      QRegularExpression::CaseInsensitiveOption);
  return form.match(code).hasMatch();
}

QuoteService::Quotes QuoteService::parseReply(const QByteArray &body) {
  Quotes out;
  if (body.isEmpty()) return out;
  const QString text = decodeGbk(body);
  // The value runs up to the next quote mark, and text between matches is ignored, so one broken
  // line does not stop the rest.
  static const QRegularExpression line(QStringLiteral("v_(\\w+)=\"([^\"]*)\""));
  for (auto it = line.globalMatch(text); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    const QList<QStringView> fields = m.capturedView(2).split(QLatin1Char('~'));
    if (fields.size() < 7) continue;
    const QString code = m.captured(1).toLower();
    // Without a price the line says nothing: the code stays unknown rather
    // than showing a price of 0.
    bool priced = false;
    // Parsed here apart from numberField, which would turn an unreadable price into 0 and hide the
    // difference from a real "0".
    const double price = fields[3].toDouble(&priced);
    if (!priced || !std::isfinite(price)) {
      logLine(QStringLiteral("[Quote] ") + code + QStringLiteral(" 价格无法读取, 已跳过"));
      continue;
    }
    WatchStock quote = quoteFromFields(code, fields);
    if (isGarbled(quote.name)) {
      logLine(QStringLiteral("[Quote] ") + code + QStringLiteral(" 名称乱码, 已跳过更新"));
      quote.name.clear();
    }
    // If a code appears twice in the reply, the later line replaces the earlier one.
    out.insert(code, std::move(quote));
  }
  return out;
}

QCoro::Task<QuoteService::Quotes> QuoteService::batchQuery(QStringList codes) {
  try {
    auto fetching = fetchQuotes(std::move(codes));
    co_return co_await fetching;
  } catch (const std::exception &e) {
    logLine(QStringLiteral("[Quote] 拉取行情失败: ") + QString::fromUtf8(e.what()));
    co_return Quotes{};
  }
}

QCoro::Task<QuoteService::Quotes> QuoteService::fetchQuotes(QStringList codes) {
  QStringList wanted;
  QStringList rejected;
  for (const QString &raw : codes) {
    // Cleaned before the duplicate check, so " SH600000" and "sh600000" are asked for once. The
    // lower-case form is also what the reply's keys are compared with later.
    const QString code = raw.trimmed().toLower();
    if (!isQuotableCode(code))
      rejected << printable(raw);
    else if (!wanted.contains(code))
      wanted << code;
  }
  if (!rejected.isEmpty())
    logLine(QStringLiteral("[Quote] 代码格式无效, 未请求: ") + rejected.join(QLatin1Char(',')));
  // An empty code list would make a pointless request, so nothing is sent.
  if (wanted.isEmpty()) co_return Quotes{};

  QStringList encoded;
  // Each code is encoded by itself and joined afterwards: the colons of a futures code become %3A
  // while the commas between codes stay separators.
  for (const QString &code : wanted) encoded << QString::fromLatin1(QUrl::toPercentEncoding(code));
  QString base = _baseUrl.toString(QUrl::RemoveQuery | QUrl::RemoveFragment);
  while (base.endsWith(QLatin1Char('/'))) base.chop(1);
  const QUrl url(base + QStringLiteral("/q=") + encoded.join(QLatin1Char(',')), QUrl::StrictMode);
  if (!url.isValid() ||
      (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
    throw std::runtime_error("行情地址无效");

  QNetworkRequest request(url);
  // A redirect to another scheme, host or port ends the request with an error instead of being
  // followed.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::SameOriginRedirectPolicy);
  request.setTransferTimeout(int(_timeouts.receive.count()));
  std::unique_ptr<QNetworkReply, DeleteLater> reply(_manager->get(request));
  bool connectTimedOut = false;
  // Both timers are children of the reply and go away with it. Their handlers write to flags in
  // this coroutine's frame, which stays alive during the wait.
  auto *connectTimer = new QTimer(reply.get());
  connectTimer->setSingleShot(true);
  QObject::connect(connectTimer, &QTimer::timeout, reply.get(),
                   [r = reply.get(), &connectTimedOut] {
                     connectTimedOut = true;
                     r->abort();
                   });
  // Once the request is sent the connect limit no longer applies; the transfer time-out and the
  // deadline take over.
  QObject::connect(reply.get(), &QNetworkReply::requestSent, connectTimer, &QTimer::stop);
  connectTimer->start(_timeouts.connect);
  // The receive time-out only bounds pauses: a reply that trickles in, or
  // never ends, is cut by the deadline or the size cap.
  bool deadlinePassed = false;
  auto *deadline = new QTimer(reply.get());
  deadline->setSingleShot(true);
  QObject::connect(deadline, &QTimer::timeout, reply.get(), [r = reply.get(), &deadlinePassed] {
    deadlinePassed = true;
    r->abort();
  });
  deadline->start(_timeouts.overall);
  bool tooLarge = false;
  QObject::connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(),
                   [r = reply.get(), &tooLarge](qint64 received, qint64 total) {
                     // The total is -1 while the length is unknown, so the received count is
                     // checked too. A declared length over the cap aborts early, and testing
                     // tooLarge first avoids a second abort.
                     if (tooLarge || (received <= kMaxReplyBytes && total <= kMaxReplyBytes))
                       return;
                     tooLarge = true;
                     r->abort();
                   });

  // The service may be gone after this wait; only locals are used below.
  co_await reply.get();

  // These flags come before the reply's own error, since an abort shows up there merely as a
  // cancelled operation and the real reason would be lost.
  if (tooLarge) throw std::runtime_error("行情回复过大");
  if (deadlinePassed) throw std::runtime_error("行情请求超时");
  if (reply->error() != QNetworkReply::NoError) {
    const QString why = connectTimedOut ? QStringLiteral("连接超时") : reply->errorString();
    throw std::runtime_error(why.toStdString());
  }
  Quotes out = parseReply(reply->read(kMaxReplyBytes));
  // Only what was asked for: a reply cannot add codes to a list.
  qsizetype foreign = 0;
  for (auto it = out.begin(); it != out.end();) {
    // The wanted list is lower case, as are the keys parseReply makes, so a plain comparison is
    // enough.
    if (wanted.contains(it.key())) {
      ++it;
    } else {
      it = out.erase(it);
      ++foreign;
    }
  }
  if (foreign > 0) logLine(QStringLiteral("[Quote] 回复含未请求的代码 %1 个, 已忽略").arg(foreign));
  logLine(
      QStringLiteral("[Quote] 腾讯API: 请求 %1 只, 返回 %2 只").arg(wanted.size()).arg(out.size()));
  co_return out;
}

}  // namespace pq
