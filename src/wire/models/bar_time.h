#pragma once

#include <QString>

#include <compare>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace pq {

// A bar's time text, as sent (ISO-8601), held as UTF-8 in 24 bytes: texts up
// to 23 bytes ("2024-01-02T09:30:00.000") live inline, longer ones on the
// heap. Bars are held by the hundred thousand, so a QString each would cost
// several times the bar's numbers.
class BarTime {
 public:
  BarTime() = default;
  explicit BarTime(std::string_view utf8) { _assign(utf8); }
  BarTime(const QString &text);  // NOLINT: implicit, a time is a text
  BarTime(const BarTime &other) { _assign(other.view()); }
  BarTime(BarTime &&other) noexcept;
  BarTime &operator=(const BarTime &other);
  BarTime &operator=(BarTime &&other) noexcept;
  ~BarTime() { _release(); }

  std::string_view view() const {
    return _tag == kHeapTag ? std::string_view(_heapPtr(), _heapLen())
                            : std::string_view(_buf, _tag);
  }
  QString toQString() const;
  bool isEmpty() const { return _tag == 0; }

  friend bool operator==(const BarTime &a, const BarTime &b) {
    // Inline texts are zero-padded, so their 24 bytes compare at once.
    if (a._tag != kHeapTag && b._tag != kHeapTag) return std::memcmp(&a, &b, sizeof a) == 0;
    return a.view() == b.view();
  }
  friend std::strong_ordering operator<=>(const BarTime &a, const BarTime &b) {
    return a.view() <=> b.view();
  }

 private:
  static constexpr std::uint8_t kInlineMax = 23;
  static constexpr std::uint8_t kHeapTag = 0xFF;

  void _assign(std::string_view utf8);
  void _release();
  void _stealFrom(BarTime &other);
  // A heap text keeps its pointer and length in the first bytes of _buf.
  char *_heapPtr() const;
  std::uint32_t _heapLen() const;

  char _buf[kInlineMax] = {};  // an inline text is followed by zeros
  std::uint8_t _tag = 0;       // inline length, or kHeapTag
};

static_assert(sizeof(BarTime) == 24);

}  // namespace pq
