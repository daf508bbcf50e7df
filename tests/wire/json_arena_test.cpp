/*
 * Checks the memory arena behind decoded JSON at two levels. The first test drives pq::JsonArena
 * directly with mixed sizes and alignments and uses fill patterns to show that blocks stay
 * separate. The second sends one large message through pq::decodePayload, as plain text and
 * raw-deflated, and reads a copy of the body after the decoded message is destroyed.
 */
#include "wire/json_arena.h"
#include "wire/packet_codec.h"
#include "wire/zlib_codec.h"

#include <boost/json.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

namespace json = boost::json;

TEST(JsonArena, AllocationsAreAlignedAndDisjoint) {
  const struct {
    std::size_t bytes;
    std::size_t align;
  } requests[] = {
      {1, 1},
      {7, 8},
      {16, 16},
      {3, 2},
      {pq::JsonArena::kBlockSize / 4, 8},
      {24, 8},
      {pq::JsonArena::kBlockSize / 4 + 1, 16},
      {pq::JsonArena::kBlockSize, 8},
      {100, 4},
      {40000, 16},
      {40000, 16},
      {40000, 16},
      {40000, 16},
      {40000, 16},
      {40000, 16},
      {40000, 16},
      {5, 1},
  };
  pq::JsonArena arena;
  std::vector<std::pair<unsigned char *, std::size_t>> blocks;
  // Nothing is given back between rounds, so the later rounds start from whatever fill state the
  // earlier ones left in the arena.
  for (std::size_t round = 0; round < 3; ++round) {
    for (const auto &r : requests) {
      auto *p = static_cast<unsigned char *>(arena.allocate(r.bytes, r.align));
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % r.align, 0u);
      // The fill byte is the allocation's index: 3 rounds of 17 requests make 51 blocks, so no two
      // share a value.
      std::memset(p, int(blocks.size() & 0xff), r.bytes);
      blocks.emplace_back(p, r.bytes);
    }
  }
  // Every allocation still holds its own fill: none overlaps another.
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const auto [p, n] = blocks[i];
    // The stride of 97 can step over the end of a block, so the last byte is checked separately.
    for (std::size_t k = 0; k < n; k += 97) ASSERT_EQ(p[k], i & 0xff) << "allocation " << i;
    ASSERT_EQ(p[n - 1], i & 0xff) << "allocation " << i;
  }
}

TEST(JsonArena, LargePackageBodyOutlivesItsMessage) {
  // Varied prices, so that even compressed the package is large.
  json::array bars;
  std::uint32_t seed = 12345;
  for (int i = 0; i < 3000; ++i) {
    // A fixed seed and unsigned wraparound give the same prices on each run, from 10.0 up to
    // 109.999.
    seed = seed * 1103515245u + 12345u;
    bars.push_back(json::object{{"I", i},
                                {"H", 10 + (seed >> 8) % 100000 / 1000.0},
                                {"B", json::object{{"I", "2025-06-23T09:30:00"}}}});
  }
  const std::string text =
      json::serialize(json::object{{"DoAction", "AllChanBars-1"}, {"Body", bars}});
  json::value kept;
  for (const QByteArray &payload :
       {QByteArray::fromStdString(text), pq::deflateRaw(QByteArray::fromStdString(text))}) {
    {
      pq::PayloadDecodeResult r = pq::decodePayload(payload);
      ASSERT_TRUE(r.message.has_value());
      EXPECT_TRUE(r.message->body.storage().is_shared());
      kept = json::value(r.message->body, r.message->body.storage());
    }
    // The message is gone; the copy still reads the arena it shares.
    ASSERT_TRUE(kept.is_array());
    ASSERT_EQ(kept.as_array().size(), 3000u);
    EXPECT_EQ(kept.as_array()[2999].at("I").as_int64(), 2999);
    EXPECT_EQ(kept.as_array()[5].at("B").at("I").as_string(), "2025-06-23T09:30:00");
  }
}

}  // namespace
