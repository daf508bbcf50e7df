/*
 * Serves allocations by advancing a pointer through fixed-size blocks, while large pieces are
 * allocated separately. Blocks come from a process-wide pool and return to it in the arena's
 * destructor; until then nothing is freed. The mutex guards the pool alone, so one arena must not
 * be allocated from by several threads at once.
 */
#include "wire/json_arena.h"

#include <memory>
#include <mutex>
#include <new>

namespace pq {

namespace {

constexpr std::size_t kBlockAlign = alignof(std::max_align_t);

struct BlockPool {
  std::mutex mutex;
  std::vector<void *> free;

  void *take() {
    {
      std::lock_guard lock(mutex);
      if (!free.empty()) {
        void *b = free.back();
        free.pop_back();
        return b;
      }
    }
    return ::operator new(JsonArena::kBlockSize, std::align_val_t(kBlockAlign));
  }

  void give(const std::vector<void *> &blocks) {
    std::lock_guard lock(mutex);
    for (void *b : blocks) {
      if (free.size() < JsonArena::kMaxPooledBlocks)
        free.push_back(b);
      else
        ::operator delete(b, std::align_val_t(kBlockAlign));
    }
  }
};

BlockPool &pool() {
  // Never destroyed: values may outlive static destruction order.
  static BlockPool *p = new BlockPool;
  return *p;
}

}  // namespace

JsonArena::~JsonArena() {
  pool().give(_blocks);
  for (void *p : _large) ::operator delete(p, std::align_val_t(kBlockAlign));
}

boost::json::storage_ptr JsonArena::make() {
  return boost::json::make_shared_resource<JsonArena>();
}

void *JsonArena::do_allocate(std::size_t bytes, std::size_t align) {
  if (align > kBlockAlign) throw std::bad_alloc();
  // Big pieces (a long text, a large list's storage) get their own allocation.
  if (bytes > kBlockSize / 4) {
    // Reserving first keeps push_back() from throwing after the allocation, which would leak it.
    _large.reserve(_large.size() + 1);
    void *p = ::operator new(bytes, std::align_val_t(kBlockAlign));
    _large.push_back(p);
    return p;
  }
  // An address 5 past a multiple of 8 needs 3 bytes for alignment 8; the outer modulo turns a full
  // 8 into 0.
  const std::size_t pad = (align - reinterpret_cast<std::uintptr_t>(_next) % align) % align;
  if (_next == nullptr || pad + bytes > _left) {
    _blocks.reserve(_blocks.size() + 1);
    _next = static_cast<char *>(pool().take());
    _blocks.push_back(_next);
    _left = kBlockSize;
    // Recurses only once: a new block is aligned to kBlockAlign and holds at least four times the
    // largest piece that gets here.
    return do_allocate(bytes, align);
  }
  _next += pad;
  void *p = _next;
  _next += bytes;
  _left -= pad + bytes;
  return p;
}

}  // namespace pq
