#pragma once

#include "server/market/chan_feed.h"
#include "wire/server_framing.h"

#include <QByteArray>

#include <array>
#include <memory>

namespace pqs {

// The pushes of one snapshot that a focus sends whole whatever its
// checkpoint says the client holds, encoded once and shared by every
// client that asks for the code while the snapshot is the latest.
struct FocusPayloads {
  enum List { Bars, Fractals, Pivots, Wght };
  ChanFeed::Snapshot chan;
  std::array<std::array<QByteArray, 4>, pq::kChanLevelCount> levels;  // by level, then List
  QByteArray strategyBatch;  // "ChanStrategySignalBatchV1", for the data channel
  QByteArray buyAll;         // "UpdateBuyALL"; empty when there are no opportunities
};

// Encoding takes about as long as a computation step, so it runs on a worker.
std::shared_ptr<const FocusPayloads> encodeFocusPayloads(const Instrument &instrument,
                                                         ChanFeed::Snapshot chan,
                                                         pq::FrameCompression compression);

// The bodies of the two signal pushes, shared with the live pushes.
boost::json::value strategyBatchBody(const Instrument &instrument, const InstrumentChan &chan);
boost::json::array buyAllLines(const Instrument &instrument, const InstrumentChan &chan);

// "Kind-Level", as the chart actions are named.
QString levelAction(const char *kind, int level);

}  // namespace pqs
