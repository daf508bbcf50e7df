#include "wire/packet_codec.h"

#include "wire/json_error.h"
#include "wire/json_text.h"
#include "wire/zlib_codec.h"

#include <boost/json/monotonic_resource.hpp>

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
  QByteArray inflated;
  QByteArrayView text = payload;
  if (!looksLikeJson(payload)) {
    InflateStatus status = inflateRaw(payload, maxInflated, inflated);
    if (status == InflateStatus::Failed) status = inflateZlib(payload, maxInflated, inflated);
    if (status == InflateStatus::TooLarge) {
      result.logLine = QStringLiteral("[PacketCodec] inflated payload over %1 bytes, dropped")
                           .arg(maxInflated);
      return result;
    }
    // Neither stream: the payload is parsed as it is (and usually fails).
    if (status == InflateStatus::Ok) text = inflated;
  }

  json::storage_ptr sp;
  if (text.size() >= kArenaThreshold) sp = json::make_shared_resource<json::monotonic_resource>();
  json::error_code ec;
  json::value parsed = parseJsonLenient(text, ec, sp);
  if (ec) {
    result.logLine = kDecodeError + QString::fromStdString(ec.message());
    return result;
  }
  if (!parsed.is_object()) return result;
  try {
    result.message.emplace(NetSocketMessage::fromJson(std::move(parsed.get_object())));
  } catch (const JsonTypeError &e) {
    result.logLine = kDecodeError + QString::fromUtf8(e.what());
  }
  return result;
}

}  // namespace pq
