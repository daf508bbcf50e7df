#pragma once

#include "data/socket/socket_client.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>
#include <variant>

namespace pq::cli {

// `pelloq-cli focus CODE [CODE...] [--watch SECONDS]`, its arguments read.
struct FocusOptions {
  QStringList codes;
  std::optional<std::chrono::seconds> watch;
};
// The options, or the reason they cannot be used.
std::variant<FocusOptions, QString> parseFocusOptions(const QStringList &args);

// On a signed-in client, waits for the data channel and focuses the codes
// one after the other as the K-line screen does when the trader switches
// codes: the first with a full checkpoint, each later one debounced with
// the store's checkpoint of what it holds. After each stream prints a
// header ("focus CODE checkpoint levels N", N the levels the checkpoint
// described) and one line per structure level. With `watch`, then follows
// the last code and prints a level's line whenever its last bar changes,
// until the time is up (0) or the connection is lost for good (1).
QCoro::Task<int> runFocus(SocketClient &client, FocusOptions options,
                          std::chrono::milliseconds dataChannelWait,
                          std::chrono::milliseconds lostGrace = std::chrono::seconds(40));

// Waits for the data channel (at most `dataChannelWait`), makes the code the
// store's active instrument and focuses it; completes once its stream is
// complete. Throws the failure's error (an unknown code, no data channel).
QCoro::Task<void> focusAndWait(SocketClient &client, QString code,
                               std::chrono::milliseconds dataChannelWait, bool force = true);

// The summary line of one level of the store.
QString levelSummary(const ChanDataStore &store, const QString &code, int level);

// The number of level objects in a checkpoint text.
int checkpointLevelCount(const QString &checkpoint);

}  // namespace pq::cli
