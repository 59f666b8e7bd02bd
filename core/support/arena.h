// The arena: the memory of one macro call. Everything the call makes (token
// streams, parsed items, texts) is taken from it in chunks and given back at
// once when the arena goes, so nothing the core allocates has a destructor.
//
// Running out of memory is no exception: a request the arena cannot meet
// returns null and marks the arena failed, every request after it fails too,
// and the call's owner sees failed() and reports an internal error. What
// writes into the arena's memory (Array, TextBuilder) checks the null, so a
// failed call ends with whatever it had, never with a write through null.
#pragma once

#include <cstddef>

#include "support/text.h"

namespace welm {

// Where an arena's chunks come from: malloc and free, unless a test gives
// chunks that run out when it says.
struct ChunkSource {
  void* (*take)(void* context, std::size_t bytes);
  void (*give_back)(void* context, void* chunk);
  void* context;
};

class Arena {
 public:
  // Chunks of at least `chunk_bytes`, from `source` (malloc when null).
  // The first chunk is taken with the first request.
  explicit Arena(std::size_t chunk_bytes = kChunkBytes, const ChunkSource* source = nullptr)
      : chunk_bytes_(chunk_bytes), source_(source) {}
  ~Arena();
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;

  // `bytes` aligned to `align` (a power of two, at most alignof(max_align_t)),
  // or null once the arena has failed.
  void* allocate(std::size_t bytes, std::size_t align) {
    const std::size_t at = (used_ + align - 1) & ~(align - 1);
    if (current_ != nullptr && at <= capacity_ && bytes <= capacity_ - at) {
      used_ = at + bytes;
      last_ = chunk_data() + at;
      return last_;
    }
    return allocate_in_new_chunk(bytes, align);
  }
  // Makes `block` (the last `old_bytes` allocated, or any earlier block) hold
  // `new_bytes`, in place when it is the last block and there is room, else
  // as a copy; null once the arena has failed (`block` stays as it was).
  void* grow(void* block, std::size_t old_bytes, std::size_t new_bytes, std::size_t align);

  bool failed() const { return failed_; }

  // The chunk size of a macro call's arena: a small expansion fits in one.
  static constexpr std::size_t kChunkBytes = 32 * 1024;

 private:
  struct Chunk {
    Chunk* previous;
  };
  static char* data_of(Chunk* chunk) { return reinterpret_cast<char*>(chunk) + kHeader; }
  char* chunk_data() const { return data_of(current_); }
  void* allocate_in_new_chunk(std::size_t bytes, std::size_t align);
  void* fail();
  void* take(std::size_t bytes);
  void give_back(void* chunk);

  static constexpr std::size_t kHeader = alignof(std::max_align_t) > sizeof(Chunk)
                                             ? alignof(std::max_align_t)
                                             : sizeof(Chunk);

  // No request comes near this; a larger one fails rather than wrap around.
  static constexpr std::size_t kLargest = static_cast<std::size_t>(-1) / 4;

  std::size_t chunk_bytes_;
  const ChunkSource* source_;
  // The chunk small requests are served from, and every chunk, newest first
  // (a block too large to share a chunk gets one of its own).
  Chunk* current_ = nullptr;
  Chunk* chunks_ = nullptr;
  std::size_t used_ = 0;
  std::size_t capacity_ = 0;
  // The last block served from the current chunk, which grow() extends in
  // place.
  void* last_ = nullptr;
  bool failed_ = false;
};

}  // namespace welm
