#include "support/test_support.h"

#include "wire/log.h"

namespace pqtest {

LogCapture::LogCapture() {
  previous_ = new pq::LogSink(pq::setLogSink([this](const QString &l) { lines_ << l; }));
}

LogCapture::~LogCapture() {
  auto *prev = static_cast<pq::LogSink *>(previous_);
  pq::setLogSink(std::move(*prev));
  delete prev;
}

bool LogCapture::contains(const QString &fragment) const {
  for (const auto &l : lines_)
    if (l.contains(fragment)) return true;
  return false;
}

}  // namespace pqtest
