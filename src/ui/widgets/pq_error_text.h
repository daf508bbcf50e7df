#pragma once

#include <QString>

#include <exception>

namespace pq {

// A failed request's text as the screens show it: without a leading
// "Exception: ".
QString authErrorText(const std::exception &error);
QString stripExceptionPrefix(QString text);

}  // namespace pq
