#pragma once

#include "wire/net_socket_message.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <optional>
#include <vector>

namespace pq {

// How the server side compresses payloads of kCompressionThreshold bytes and more.
enum class FrameCompression { Raw, Zlib, None };

// The payload of one server package: compact JSON with "Success" when set,
// compressed as asked from kCompressionThreshold bytes on.
QByteArray encodeServerPayload(const NetSocketMessage &message, FrameCompression compression);

// Splits a payload into frames of at most `chunkSize` payload bytes, each
// behind the 24-byte little-endian header (bytes 8..11 are zero).
std::vector<QByteArray> splitIntoFrames(const QByteArray &payload, qint32 packageId,
                                        qsizetype chunkSize);

// One message as the frames the server sends for it.
std::vector<QByteArray> encodeServerFrames(const NetSocketMessage &message, qint32 packageId,
                                           FrameCompression compression, qsizetype chunkSize);

// A client frame (one binary frame, no header, plain JSON or raw DEFLATE) as a
// message; nothing when it is not a decodable JSON object. Never throws; a
// "[PacketCodec] " line describing the failure goes to `error` when given.
std::optional<NetSocketMessage> decodeClientFrame(const QByteArray &frame,
                                                  QString *error = nullptr);

}  // namespace pq
