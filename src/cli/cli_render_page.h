#pragma once

#include "cli/cli_render.h"

namespace pq::cli {

// `pelloq-cli render CODE --page`: on a signed-in client, opens the K-line
// screen of the code offscreen at the size, theme, period and dual layout
// asked for, waits until its charts have loaded (at most `dataWait`), and
// writes the screen as the client shows it. The trader's saved theme and
// chart view settings are left as they were. Completes with the exit code.
QCoro::Task<int> runRenderPage(SocketClient &client, RenderOptions options,
                               std::chrono::milliseconds dataWait);

}  // namespace pq::cli
