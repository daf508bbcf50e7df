/*
 * Performs the WebSocket upgrade and framing by hand on a TLS socket, so that tests control how
 * fast the client reads. `open` has to succeed first: it encrypts, upgrades, sends the sign-in
 * message and waits for its reply. Incoming bytes gather in `_buffer`, from which `takeMessages`
 * cuts whole frames and passes their payloads to the accumulator. After `open`, a test chooses
 * between letting data pile up and counting it as it is dropped.
 */
#include "raw_data_channel.h"

#include "wire/packet_codec.h"

namespace servertest {

bool RawDataChannel::open(const pqtest::StandInProcess &server, const QString &token,
                          const QString &sessionId) {
  const QUrl url = server.url();
  _socket.setSslConfiguration(pqtest::trustingConfiguration(server.caPath()));
  _socket.connectToHostEncrypted(url.host(), quint16(url.port()));
  if (!pqtest::spinUntil([&] { return _socket.isEncrypted(); }, 5000)) return false;
  _socket.write("GET /data HTTP/1.1\r\nHost: " + url.authority().toLatin1() +
                "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13"
                "\r\n\r\n");
  if (!pqtest::spinUntil(
          [&] {
            _buffer += _socket.readAll();
            return _buffer.contains("\r\n\r\n");
          },
          5000) ||
      !_buffer.startsWith("HTTP/1.1 101"))
    return false;
  // Only the response header is removed, with 4 for the blank line. Anything after it already
  // belongs to the first frames.
  _buffer.remove(0, _buffer.indexOf("\r\n\r\n") + 4);
  pq::NetSocketMessage auth;
  auth.doAction = QStringLiteral("DataAuth");
  auth.clientRequestID = 1;
  auth.body =
      boost::json::object{{"token", token.toStdString()}, {"sessionId", sessionId.toStdString()}};
  sendFrame(pq::encodeMessage(auth));
  bool accepted = false;
  pqtest::spinUntil(
      [&] {
        _buffer += _socket.readAll();
        // Messages with other ids that arrive during this wait are taken out of the buffer and
        // dropped.
        for (const auto &m : takeMessages())
          if (m.clientRequestID == 1) accepted = m.success == true;
        return accepted;
      },
      5000);
  return accepted;
}

void RawDataChannel::stopReading() {
  // Qt stops taking data from the system once this many bytes are buffered. This holds only as
  // long as nothing reads the socket afterwards.
  _socket.setReadBufferSize(4096);
}

void RawDataChannel::discardEverything() {
  _buffer.clear();
  QObject::connect(&_socket, &QSslSocket::readyRead,
                   [this] { _discarded += _socket.readAll().size(); });
}

// One masked binary frame, as a client must send.
void RawDataChannel::sendFrame(const QByteArray &payload) {
  QByteArray frame("\x82", 1);
  // The high bit of the length byte marks the frame as masked. Lengths from 126 up follow as two
  // bytes, high byte first: 300 is sent as 1 and 44. Payloads must therefore stay within 65535
  // bytes.
  if (payload.size() < 126) {
    frame += char(0x80 | payload.size());
  } else {
    frame += char(0x80 | 126);
    frame += char(payload.size() >> 8);
    frame += char(payload.size() & 0xff);
  }
  const QByteArray mask("\x11\x22\x33\x44", 4);
  frame += mask;
  for (qsizetype i = 0; i < payload.size(); ++i) frame += char(payload[i] ^ mask[i % 4]);
  _socket.write(frame);
}

// Whole server frames in the buffer, joined into messages.
std::vector<pq::NetSocketMessage> RawDataChannel::takeMessages() {
  std::vector<pq::NetSocketMessage> out;
  while (_buffer.size() >= 2) {
    qsizetype header = 2;
    quint64 length = quint8(_buffer[1]) & 0x7f;
    if (length == 126) {
      if (_buffer.size() < 4) break;
      length = (quint8(_buffer[2]) << 8) | quint8(_buffer[3]);
      header = 4;
    } else if (length == 127) {
      if (_buffer.size() < 10) break;
      length = 0;
      for (int i = 2; i < 10; ++i) length = (length << 8) | quint8(_buffer[i]);
      header = 10;
    }
    // An incomplete frame stays in the buffer until a later call finds the rest. With length bytes
    // 1 and 44, the loop needs 4 + 300 bytes and then removes 304.
    if (quint64(_buffer.size() - header) < length) break;
    for (auto &m : _accumulator.feed(_buffer.mid(header, qsizetype(length))))
      out.push_back(std::move(m));
    _buffer.remove(0, header + qsizetype(length));
  }
  return out;
}

}  // namespace servertest
