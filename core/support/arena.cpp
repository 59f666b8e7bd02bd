// The arena: see arena.h.
#include "support/arena.h"

#include <cstdlib>
#include <cstring>

namespace welm {

Arena::~Arena() {
  while (chunks_ != nullptr) {
    Chunk* previous = chunks_->previous;
    give_back(chunks_);
    chunks_ = previous;
  }
}

void* Arena::fail() {
  // No room left in the current chunk either: every later request takes the
  // slow path, which sees the failure.
  failed_ = true;
  used_ = capacity_ = 0;
  last_ = nullptr;
  return nullptr;
}

void* Arena::take(std::size_t bytes) {
  if (source_ != nullptr) return source_->take(source_->context, bytes);
  return std::malloc(bytes);
}

void Arena::give_back(void* chunk) {
  if (source_ != nullptr) return source_->give_back(source_->context, chunk);
  std::free(chunk);
}

void* Arena::allocate_in_new_chunk(std::size_t bytes, std::size_t align) {
  if (failed_) return nullptr;
  if (bytes > kLargest) {
    return fail();
  }
  // A block of more than half a chunk gets a chunk of its own, so that the
  // current chunk's room stays for the small ones.
  const bool own = bytes > chunk_bytes_ / 2;
  const std::size_t size = own ? bytes : chunk_bytes_;
  auto* chunk = static_cast<Chunk*>(take(kHeader + size));
  if (chunk == nullptr) {
    return fail();
  }
  chunk->previous = chunks_;
  chunks_ = chunk;
  char* data = data_of(chunk);
  (void)align;
  if (own && current_ != nullptr) return data;
  current_ = chunk;
  capacity_ = size;
  used_ = bytes;
  last_ = data;
  return data;
}

void* Arena::grow(void* block, std::size_t old_bytes, std::size_t new_bytes, std::size_t align) {
  if (failed_) return nullptr;
  if (block != nullptr && block == last_) {
    const std::size_t at = static_cast<std::size_t>(static_cast<char*>(block) - chunk_data());
    if (new_bytes <= capacity_ - at) {
      used_ = at + new_bytes;
      return block;
    }
  }
  if (block != nullptr && chunks_ != current_ && block == data_of(chunks_) &&
      new_bytes > chunk_bytes_ / 2 && new_bytes <= kLargest) {
    // The newest chunk holds only this block: it is replaced by a larger one
    // and given back, so a growing large block leaves no copies behind.
    auto* chunk = static_cast<Chunk*>(take(kHeader + new_bytes));
    if (chunk == nullptr) {
      return fail();
    }
    chunk->previous = chunks_->previous;
    std::memcpy(data_of(chunk), block, old_bytes);
    give_back(chunks_);
    chunks_ = chunk;
    return data_of(chunk);
  }
  void* moved = allocate(new_bytes, align);
  if (moved == nullptr) return nullptr;
  if (old_bytes != 0) std::memcpy(moved, block, old_bytes);
  return moved;
}

}  // namespace welm
