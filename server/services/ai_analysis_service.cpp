#include "server/services/ai_analysis_service.h"

#include "server/market/market_clock.h"
#include "server/services/ai_analysis.h"
#include "server/services/market_reply.h"
#include "server/store/server_database.h"
#include "wire/json_text.h"
#include "wire/log.h"

#include <QDateTime>
#include <QSqlQuery>
#include <QTimer>

namespace pqs {
namespace {

using market::text;

QString requestedCode(const pq::NetSocketMessage &m) {
  return m.code.value_or(QString()).trimmed();
}

}  // namespace

AiAnalysisService::AiAnalysisService(ChannelServer &server, ServerDatabase &db, ChanFeed &feed,
                                     const BarSource &market, const MarketClock &clock,
                                     QObject *parent)
    : QObject(parent), _server(server), _db(db), _feed(feed), _market(market), _clock(clock) {
  QString error;
  if (!_db.ensureSchema(QStringLiteral("ai_analysis"),
                        {"CREATE TABLE ai_analyses (code TEXT NOT NULL, day TEXT NOT NULL, "
                         "result TEXT NOT NULL, created_at INTEGER NOT NULL, "
                         "PRIMARY KEY (code, day))"},
                        &error))
    pq::logLine(QStringLiteral("[ai] schema failed: %1").arg(error));
  using Kind = ClientConnection::Kind;
  _server.handle(Kind::Control, QStringLiteral("RequestAIAnalysis"),
                 [this](ClientConnection &c, const pq::NetSocketMessage &m) { _request(c, m); });
  _server.handle(Kind::Control, QStringLiteral("GetAIAnalysis"),
                 [this](ClientConnection &c, const pq::NetSocketMessage &m) { _cached(c, m); });
}

void AiAnalysisService::_request(ClientConnection &c, const pq::NetSocketMessage &m) {
  if (!market::requireSignedIn(c, m)) return;
  const QString code = requestedCode(m);
  c.reply(m, text(QStringLiteral("分析已开始")), true, code);
  // The screen waits for the push, also for a failure, so every request gets one.
  QTimer::singleShot(kResultDelayMs, this,
                     [this, personId = c.personId, code] { _deliver(personId, code); });
}

void AiAnalysisService::_deliver(qint64 personId, const QString &code) {
  const Instrument *instrument = _market.find(code);
  if (!instrument) {
    _push(personId, code,
          {{"code", text(code)}, {"error", text(QStringLiteral("未找到该代码：%1").arg(code))}});
    return;
  }
  _feed.whenComputed(
      *instrument, this, [this, personId, code, instrument](const ChanFeed::Snapshot &chan) {
        const QDateTime now = _clock.now();
        boost::json::object result =
            buildAiAnalysis(*instrument, *chan, _market.quote(*instrument, now), now);
        const QString json = QString::fromStdString(pq::serializeJsonCompact(result));
        _db.exec(
            QStringLiteral("INSERT OR REPLACE INTO ai_analyses (code, day, result, created_at) "
                           "VALUES (?, ?, ?, ?)"),
            {instrument->code, now.date().toString(Qt::ISODate), json,
             QDateTime::currentMSecsSinceEpoch()});
        pq::logLine(QStringLiteral("[ai] analysed %1").arg(instrument->code));
        _push(personId, code, result);
      });
}

void AiAnalysisService::_push(qint64 personId, const QString &code,
                              const boost::json::object &result) {
  for (ClientConnection *to : _server.controlConnectionsOf(personId))
    to->push(QStringLiteral("AIAnalysisResult"), result, code);
}

void AiAnalysisService::_cached(ClientConnection &c, const pq::NetSocketMessage &m) {
  if (!market::requireSignedIn(c, m)) return;
  const QString code = requestedCode(m);
  const Instrument *instrument = _market.find(code);
  if (!instrument) {
    c.reply(m, text(QStringLiteral("未找到该代码：%1").arg(code)), false, code);
    return;
  }
  auto q = _db.query(QStringLiteral("SELECT result FROM ai_analyses WHERE code = ? AND day = ?"),
                     {instrument->code, _clock.now().date().toString(Qt::ISODate)});
  if (!q.next()) {
    c.reply(m, text(QString()), true, code);
    return;
  }
  boost::json::error_code ec;
  boost::json::value stored = pq::parseJsonLenient(q.value(0).toString().toUtf8(), ec);
  c.reply(m, ec ? boost::json::value(text(QString())) : std::move(stored), true, code);
}

}  // namespace pqs
