#include "wire/packet_codec.h"

#include "wire/json_arena.h"
#include "wire/json_error.h"
#include "wire/json_text.h"
#include "wire/zlib_codec.h"

#include <boost/json/stream_parser.hpp>

namespace pq {

namespace json = boost::json;

namespace {

// From this size a payload is parsed into one arena: far fewer allocations
// for the large chart pushes, and the body is moved out without a copy.
constexpr qsizetype kArenaThreshold = 64 * 1024;

const QString kDecodeError = QStringLiteral("[PacketCodec] decode msg error: ");

bool looksLikeJson(QByteArrayView payload) {
  return !payload.isEmpty() && (payload.front() == '{' || payload.front() == '[');
}

}  // namespace

QByteArray encodeMessage(const NetSocketMessage &message) {
  QByteArray text = message.toJsonUtf8();
  if (text.size() < kCompressionThreshold) return text;
  return deflateRaw(text);
}

PayloadDecodeResult decodePayload(QByteArrayView payload, qsizetype maxInflated) {
  PayloadDecodeResult result;
  const auto tooLarge = [&result, maxInflated] {
    result.logLine =
        QStringLiteral("[PacketCodec] inflated payload over %1 bytes, dropped").arg(maxInflated);
    return result;
  };
  json::storage_ptr sp;
  bool arena = false;
  const auto useArena = [&sp, &arena] {
    sp = JsonArena::make();
    arena = true;
  };
  json::parse_options opts;
  opts.max_depth = kMaxJsonDepth;
  // Emplaced, never assigned: assignment would copy out of the arena.
  std::optional<json::value> parsed;

  if (!looksLikeJson(payload)) {
    if (payload.size() * 4 >= kArenaThreshold) useArena();
    // The usual case, a raw stream of clean JSON, is parsed as it inflates.
    // Anything else (zlib, invalid UTF-8, not JSON) takes the path below.
    json::stream_parser parser({}, opts);
    parser.reset(sp);
    json::error_code ec;
    const InflateStatus status =
        inflateRawTo(payload, maxInflated, [&](const char *data, qsizetype size) {
          parser.write(data, size_t(size), ec);
          return !ec;
        });
    if (status == InflateStatus::TooLarge) return tooLarge();
    if (status == InflateStatus::Ok) {
      parser.finish(ec);
      if (!ec) parsed.emplace(parser.release());
    }
  }

  if (!parsed) {
    QByteArray inflated;
    QByteArrayView text = payload;
    if (!looksLikeJson(payload)) {
      InflateStatus status = inflateRaw(payload, maxInflated, inflated);
      if (status == InflateStatus::Failed) status = inflateZlib(payload, maxInflated, inflated);
      if (status == InflateStatus::TooLarge) return tooLarge();
      // Neither stream: the payload is parsed as it is (and usually fails).
      if (status == InflateStatus::Ok) text = inflated;
    }
    if (!arena && text.size() >= kArenaThreshold) useArena();
    json::error_code ec;
    parsed.emplace(parseJsonLenient(text, ec, sp));
    if (ec) {
      result.logLine = kDecodeError + QString::fromStdString(ec.message());
      return result;
    }
  }

  if (!parsed->is_object()) return result;
  try {
    result.message.emplace(NetSocketMessage::fromJson(std::move(parsed->get_object())));
  } catch (const JsonTypeError &e) {
    result.logLine = kDecodeError + QString::fromUtf8(e.what());
  }
  return result;
}

}  // namespace pq
