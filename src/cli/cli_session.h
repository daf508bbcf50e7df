#pragma once

#include "data/socket/socket_client.h"

#include <QString>

#include <qcoro/qcorotask.h>

namespace pq::cli {

// `pelloq-cli login PHONE`: fetches the image code picture into `pictureDir`,
// reads the code from standard input and the password from PELLOQ_PASSWORD
// (else asks without echo), signs in and stores the session as the client's
// sign-in screen does. Completes with the exit code.
QCoro::Task<int> runLogin(SocketClient &client, QString phone, QString pictureDir);

// Brings back the stored session; prints why not and gives false when it
// cannot.
QCoro::Task<bool> restoreSession(SocketClient &client);

}  // namespace pq::cli
