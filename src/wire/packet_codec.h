#pragma once

#include "wire/net_socket_message.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace pq {

// Every server frame starts with six little-endian 32-bit signed integers:
// package id, total length, (unused), chunk length, chunk index, chunk count.
inline constexpr qsizetype kFrameHeaderLength = 24;
// Outgoing payloads of at least this many UTF-8 bytes go out as raw DEFLATE.
inline constexpr qsizetype kCompressionThreshold = 256;
// Largest payload the reader inflates to; a bigger one is dropped (zip bombs).
inline constexpr qsizetype kMaxInflatedLength = 64 * 1024 * 1024;

// The payload of one outgoing binary frame: the message's compact JSON,
// raw-DEFLATE-compressed from kCompressionThreshold bytes on. No header.
QByteArray encodeMessage(const NetSocketMessage &message);

struct PayloadDecodeResult {
  std::optional<NetSocketMessage> message;
  // A "[PacketCodec] " line to log; empty when there is nothing to report
  // (a payload that is JSON but not an object is dropped silently).
  QString logLine;
};

// Turns one whole payload (plain JSON, raw DEFLATE or zlib) into a message.
// Never throws.
PayloadDecodeResult decodePayload(QByteArrayView payload,
                                  qsizetype maxInflated = kMaxInflatedLength);

}  // namespace pq
