#pragma once

#include "chart/kline_chart_config.h"
#include "data/socket/socket_client.h"

#include <QImage>
#include <QSaveFile>
#include <QSize>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>
#include <variant>

namespace pq::cli {

// What `pelloq-cli render` draws and where.
struct RenderOptions {
  QString code;
  int level = 0;
  QString out;
  QSize size{1600, 900};
  bool light = false;
  std::optional<int> visible;                // bar slots; the controller's default without
  std::optional<KLineChartConfig> switches;  // --layers/--sub/--ma over the defaults
  // --page: the whole K-line screen instead of one chart, at its period (the
  // screen's default without --period) and dual layout.
  bool page = false;
  QString period;
  QString dual;  // "", "none", "horizontal" or "vertical"
};

// Reads `CODE --level L --out FILE [--size WxH] [--theme dark|light]
// [--visible N] [--layers LIST] [--sub macd|vol] [--ma 5,10,20]`, or
// `CODE --page --out FILE [--size WxH] [--theme dark|light] [--period P]
// [--dual none|horizontal|vertical]`; the message for the user when
// something is wrong.
std::variant<RenderOptions, QString> parseRenderOptions(const QStringList &args);

// The chart of one level as the client draws it, from what the store holds:
// the default strategy's snapshot, the neighbouring levels, gaps detected.
QImage renderStoredChart(const ChanDataStore &store, const RenderOptions &options);

// Claims the output file (so an unwritable path fails at once) and, when
// `focus` is set, focuses the code and waits for its data; false, with the
// message printed and nothing left behind, when either fails.
QCoro::Task<bool> claimOutputAndFocus(SocketClient &client, QSaveFile &file, QString code,
                                      bool focus, std::chrono::milliseconds dataChannelWait);

// `pelloq-cli render`: on a signed-in client, focuses the code, draws the
// level and writes the picture, leaving no file behind on failure.
// Completes with the exit code.
QCoro::Task<int> runRender(SocketClient &client, RenderOptions options,
                           std::chrono::milliseconds dataChannelWait);

}  // namespace pq::cli
