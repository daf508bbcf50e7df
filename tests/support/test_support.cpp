#include "support/test_support.h"

#include "wire/log.h"

namespace pqtest {

LogCapture::LogCapture() {
  _previous = new pq::LogSink(pq::setLogSink([this](const QString &l) { _lines << l; }));
}

LogCapture::~LogCapture() {
  auto *prev = static_cast<pq::LogSink *>(_previous);
  pq::setLogSink(std::move(*prev));
  delete prev;
}

bool LogCapture::contains(const QString &fragment) const {
  for (const auto &l : _lines)
    if (l.contains(fragment)) return true;
  return false;
}

}  // namespace pqtest
