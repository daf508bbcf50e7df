#pragma once

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <vector>

// A fuzz input is a sequence of frames, each written as a 2-byte little-endian
// length followed by that many bytes (the last one may be cut short).
namespace pqfuzz {

inline std::vector<QByteArray> splitFrames(const std::uint8_t *data, std::size_t size) {
  std::vector<QByteArray> frames;
  std::size_t pos = 0;
  while (pos + 2 <= size) {
    const std::size_t len = std::size_t(data[pos]) | std::size_t(data[pos + 1]) << 8;
    pos += 2;
    const std::size_t take = len < size - pos ? len : size - pos;
    frames.emplace_back(reinterpret_cast<const char *>(data + pos), qsizetype(take));
    pos += take;
  }
  return frames;
}

inline QByteArray joinFrames(const std::vector<QByteArray> &frames) {
  QByteArray out;
  for (const QByteArray &f : frames) {
    const qsizetype len = f.size() < 0xffff ? f.size() : 0xffff;
    out.append(char(len & 0xff)).append(char(len >> 8 & 0xff)).append(f.left(len));
  }
  return out;
}

}  // namespace pqfuzz
