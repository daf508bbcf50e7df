#pragma once

#include "data/api/api_service.h"

#include <QStringList>

#include <qcoro/qcorotask.h>
#include <boost/json/value.hpp>

#include <chrono>

namespace pq::cli {

// `pelloq-cli api OPERATION [ARG...]`: one ApiService operation by its name,
// its result printed as JSON. Completes with the exit code.
QCoro::Task<int> runApiCommand(ApiService &api, QStringList args,
                               std::chrono::milliseconds aiResultWait);

// The operations with their argument lists, one per line.
QString apiUsage();

}  // namespace pq::cli
