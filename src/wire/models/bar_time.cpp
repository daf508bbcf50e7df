/*
 * Keeps short text inside the object and longer text in a heap block it owns, with _tag telling
 * them apart. _assign() and _stealFrom() overwrite _buf without freeing anything, so assignment
 * calls _release() first. Unused inline bytes must stay zero because operator== compares whole
 * objects.
 */
#include "wire/models/bar_time.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace pq {

BarTime::BarTime(const QString &text) {
  const QByteArray utf8 = text.toUtf8();
  _assign(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

BarTime::BarTime(BarTime &&other) noexcept {
  _stealFrom(other);
}

BarTime &BarTime::operator=(const BarTime &other) {
  if (this != &other) {
    // Copying before the release keeps the old text intact if the allocation throws.
    BarTime copy(other);
    _release();
    _stealFrom(copy);
  }
  return *this;
}

BarTime &BarTime::operator=(BarTime &&other) noexcept {
  if (this != &other) {
    _release();
    _stealFrom(other);
  }
  return *this;
}

QString BarTime::toQString() const {
  const std::string_view v = view();
  return QString::fromUtf8(v.data(), static_cast<qsizetype>(v.size()));
}

// _buf has no pointer alignment, so the pointer is copied out bytewise, not read through a cast.
char *BarTime::_heapPtr() const {
  char *p;
  std::memcpy(&p, _buf, sizeof p);
  return p;
}

std::uint32_t BarTime::_heapLen() const {
  std::uint32_t len;
  std::memcpy(&len, _buf + sizeof(char *), sizeof len);
  return len;
}

void BarTime::_stealFrom(BarTime &other) {
  std::memcpy(_buf, other._buf, kInlineMax);
  _tag = other._tag;
  // Emptying the source leaves one owner, so the heap block is not deleted twice.
  std::memset(other._buf, 0, kInlineMax);
  other._tag = 0;
}

void BarTime::_assign(std::string_view utf8) {
  // 23 bytes still fit inline, 24 go to the heap.
  if (utf8.size() <= kInlineMax) {
    std::memcpy(_buf, utf8.data(), utf8.size());
    std::memset(_buf + utf8.size(), 0, kInlineMax - utf8.size());
    _tag = static_cast<std::uint8_t>(utf8.size());
    return;
  }
  // No time text runs to 4 GB; cut rather than overflow the length.
  const std::uint32_t len = static_cast<std::uint32_t>(
      std::min<std::size_t>(utf8.size(), std::numeric_limits<std::uint32_t>::max()));
  char *p = new char[len];
  std::memcpy(p, utf8.data(), len);
  std::memcpy(_buf, &p, sizeof p);
  std::memcpy(_buf + sizeof p, &len, sizeof len);
  _tag = kHeapTag;
}

void BarTime::_release() {
  if (_tag == kHeapTag) {
    delete[] _heapPtr();
    std::memset(_buf, 0, kInlineMax);  // empty inline text: all zeros
  }
  _tag = 0;
}

}  // namespace pq
