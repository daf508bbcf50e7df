#pragma once

#include <boost/json/memory_resource.hpp>
#include <boost/json/storage_ptr.hpp>

#include <cstddef>
#include <vector>

namespace pq {

// Memory for one large parsed package: a bump allocator whose blocks come
// from a small process-wide pool and go back to it when the package's last
// value is gone. Large pushes arrive again and again; reusing warm blocks
// spares the page faults of fresh memory for each one.
class JsonArena final : public boost::json::memory_resource {
 public:
  static constexpr std::size_t kBlockSize = 256 * 1024;
  // Blocks kept for reuse at most (the pool's memory stays bounded).
  static constexpr std::size_t kMaxPooledBlocks = 64;

  JsonArena() = default;
  JsonArena(const JsonArena &) = delete;
  JsonArena &operator=(const JsonArena &) = delete;
  ~JsonArena() override;

  // A shared arena: every value parsed into it keeps it alive.
  static boost::json::storage_ptr make();

 private:
  void *do_allocate(std::size_t bytes, std::size_t align) override;
  void do_deallocate(void *, std::size_t, std::size_t) override {}
  bool do_is_equal(const memory_resource &other) const noexcept override { return this == &other; }

  std::vector<void *> _blocks;
  std::vector<void *> _large;
  char *_next = nullptr;
  std::size_t _left = 0;
};

}  // namespace pq
