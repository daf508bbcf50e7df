#include "wire/models/bar_time.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace pq {

BarTime::BarTime(const QString &text) {
  const QByteArray utf8 = text.toUtf8();
  assign(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

BarTime::BarTime(BarTime &&other) noexcept {
  stealFrom(other);
}

BarTime &BarTime::operator=(const BarTime &other) {
  if (this != &other) {
    BarTime copy(other);
    release();
    stealFrom(copy);
  }
  return *this;
}

BarTime &BarTime::operator=(BarTime &&other) noexcept {
  if (this != &other) {
    release();
    stealFrom(other);
  }
  return *this;
}

QString BarTime::toQString() const {
  const std::string_view v = view();
  return QString::fromUtf8(v.data(), static_cast<qsizetype>(v.size()));
}

char *BarTime::heapPtr() const {
  char *p;
  std::memcpy(&p, buf_, sizeof p);
  return p;
}

std::uint32_t BarTime::heapLen() const {
  std::uint32_t len;
  std::memcpy(&len, buf_ + sizeof(char *), sizeof len);
  return len;
}

void BarTime::stealFrom(BarTime &other) {
  std::memcpy(buf_, other.buf_, kInlineMax);
  tag_ = other.tag_;
  other.tag_ = 0;
}

void BarTime::assign(std::string_view utf8) {
  if (utf8.size() <= kInlineMax) {
    std::memcpy(buf_, utf8.data(), utf8.size());
    tag_ = static_cast<std::uint8_t>(utf8.size());
    return;
  }
  // No time text runs to 4 GB; cut rather than overflow the length.
  const std::uint32_t len = static_cast<std::uint32_t>(
      std::min<std::size_t>(utf8.size(), std::numeric_limits<std::uint32_t>::max()));
  char *p = new char[len];
  std::memcpy(p, utf8.data(), len);
  std::memcpy(buf_, &p, sizeof p);
  std::memcpy(buf_ + sizeof p, &len, sizeof len);
  tag_ = kHeapTag;
}

void BarTime::release() {
  if (tag_ == kHeapTag) delete[] heapPtr();
  tag_ = 0;
}

}  // namespace pq
