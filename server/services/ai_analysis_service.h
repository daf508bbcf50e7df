#pragma once

#include "server/net/channel_server.h"

#include <QObject>

namespace pqs {

class ChanFeed;
class MarketClock;
class BarSource;
class ServerDatabase;

// "RequestAIAnalysis" (acknowledged at once; the analysis follows as an
// "AIAnalysisResult" push to the account's control connections) and
// "GetAIAnalysis" (today's cached analysis of a code, or an empty body).
// Analyses are kept per code and market day in SQLite.
class AiAnalysisService : public QObject {
  Q_OBJECT
 public:
  AiAnalysisService(ChannelServer &server, ServerDatabase &db, ChanFeed &feed,
                    const BarSource &market, const MarketClock &clock, QObject *parent = nullptr);

  // How long the analysis "takes" before its result is pushed.
  static constexpr int kResultDelayMs = 800;

 private:
  void _request(ClientConnection &c, const pq::NetSocketMessage &m);
  void _cached(ClientConnection &c, const pq::NetSocketMessage &m);
  // Computes (once the structures exist) and pushes the analysis.
  void _deliver(qint64 personId, const QString &requestedCode);
  void _push(qint64 personId, const QString &requestedCode, const boost::json::object &result);

  ChannelServer &_server;
  ServerDatabase &_db;
  ChanFeed &_feed;
  const BarSource &_market;
  const MarketClock &_clock;
};

}  // namespace pqs
