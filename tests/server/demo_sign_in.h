#pragma once

// Signing the stand-in's demo account in over the control channel, as the
// sign-in, flood and attack tests do it again and again.
#include "support/stand_in_harness.h"

#include <optional>
#include <utility>

namespace servertest {

// Fetches an image code on `c` and signs the demo account in with
// `password` (a wrong image code unless `imageCodeRight`); the server's reply.
std::optional<pq::NetSocketMessage> demoLogin(pqtest::StandInProcess &server, pqtest::WireClient &c,
                                              const boost::json::string &password,
                                              bool imageCodeRight = true, int timeoutMs = 10000);

// Signs the demo account in on `control`; the reload token and session id.
std::optional<std::pair<QString, QString>> signIn(pqtest::StandInProcess &server,
                                                  pqtest::WireClient &control);

// Opens a new control connection and signs the demo account in; the time it
// took, or -1 when it did not within the client's usual waits.
qint64 newClientSignInMs(pqtest::StandInProcess &server, int timeoutMs = 10000);

}  // namespace servertest
