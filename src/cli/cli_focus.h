#pragma once

#include "data/socket/socket_client.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>

namespace pq::cli {

// `pelloq-cli focus CODE`: on a signed-in client, waits for the data channel,
// focuses the code and, once its stream is complete, prints one line per
// structure level. Completes with the exit code.
QCoro::Task<int> runFocus(SocketClient &client, QString code,
                          std::chrono::milliseconds dataChannelWait);

// Waits for the data channel (at most `dataChannelWait`), makes the code the
// store's active instrument and focuses it; completes once its stream is
// complete. Throws the failure's error (an unknown code, no data channel).
QCoro::Task<void> focusAndWait(SocketClient &client, QString code,
                               std::chrono::milliseconds dataChannelWait);

// The summary line of one level of the store.
QString levelSummary(const ChanDataStore &store, const QString &code, int level);

}  // namespace pq::cli
