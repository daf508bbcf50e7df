// Feeds arbitrary frame sequences to one accumulator, then runs the record
// readers over whatever messages come out. Only the readers' own type error
// may escape them; anything else (a crash, a sanitizer report, another
// exception) is a finding.
#include "fuzz_input.h"

#include "wire/chunk_accumulator.h"
#include "wire/json_error.h"
#include "wire/log.h"
#include "wire/models/kline_chan.h"
#include "wire/server_framing.h"

#include <boost/json.hpp>

#include <cstddef>
#include <cstdint>

namespace {

template <typename Record>
void tryRead(const boost::json::object &o) {
  try {
    Record r = Record::fromJson(o);
    (void)r;
  } catch (const pq::JsonTypeError &) {
  }
}

void readRecords(const boost::json::value &v) {
  const auto readObject = [](const boost::json::object &o) {
    tryRead<pq::ChanBar>(o);
    tryRead<pq::ChanFractal>(o);
    tryRead<pq::ChanZhongShu>(o);
    tryRead<pq::ChanSignalOpportunity>(o);
  };
  if (v.is_object()) readObject(v.get_object());
  if (v.is_array())
    for (const boost::json::value &e : v.get_array())
      if (e.is_object()) readObject(e.get_object());
}

void exercise(const pq::NetSocketMessage &m) {
  (void)m.toString();
  (void)m.bodyString();
  (void)m.toJsonUtf8();
  readRecords(m.body);
  readRecords(m.parsedBody());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  pq::setLogSink([](const QString &) {});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  pq::ChunkAccumulator acc;
  for (const QByteArray &frame : pqfuzz::splitFrames(data, size)) {
    for (const pq::NetSocketMessage &m : acc.feed(frame)) exercise(m);
    if (auto m = pq::decodeClientFrame(frame)) exercise(*m);
  }
  return 0;
}
