// A growable array of trivially copyable values in an arena (LLVM's
// SmallVector without the inline buffer; std::vector's interface where the
// core uses it). Growing doubles the room, in place when the array's block
// is the arena's last. When the arena cannot give the room, the array stays
// as it was and the call that needed it returns false; the arena is then
// failed, which the call's owner checks.
//
// An array moves but does not copy (copy() makes a copy, in the same arena).
// It has no destructor: its memory goes with the arena.
#pragma once

#include <cstddef>
#include <cstring>
#include <new>

#include "support/arena.h"
#include "support/move.h"
#include "support/span.h"

namespace welm {

template <typename T>
class Array {
  static_assert(__is_trivially_copyable(T), "an Array holds trivially copyable values");

 public:
  // An empty array without an arena, which can only be assigned to.
  Array() = default;
  explicit Array(Arena& arena) : arena_(&arena) {}
  Array(Arena& arena, Span<const T> values) : arena_(&arena) { append(values); }
  Array(Array&& other) noexcept
      : data_(other.data_), size_(other.size_), capacity_(other.capacity_), arena_(other.arena_) {
    other.data_ = nullptr;
    other.size_ = other.capacity_ = 0;
  }
  Array& operator=(Array&& other) noexcept {
    if (this != &other) {
      data_ = other.data_;
      size_ = other.size_;
      capacity_ = other.capacity_;
      arena_ = other.arena_;
      other.data_ = nullptr;
      other.size_ = other.capacity_ = 0;
    }
    return *this;
  }
  Array(const Array&) = delete;
  Array& operator=(const Array&) = delete;

  Array copy() const {
    Array out;
    out.arena_ = arena_;
    out.append(*this);
    return out;
  }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T* data() { return data_; }
  const T* data() const { return data_; }
  T* begin() { return data_; }
  T* end() { return data_ + size_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }
  T& operator[](std::size_t i) { return data_[i]; }
  const T& operator[](std::size_t i) const { return data_[i]; }
  T& back() { return data_[size_ - 1]; }
  const T& back() const { return data_[size_ - 1]; }
  Arena* arena() const { return arena_; }

  bool push_back(const T& value) {
    if (size_ == capacity_ && !grow(size_ + 1)) return false;
    ::new (static_cast<void*>(data_ + size_)) T(value);
    ++size_;
    return true;
  }
  void pop_back() { --size_; }
  // Room for `count` values in all, so that pushing up to it cannot fail.
  bool reserve(std::size_t count) { return count <= capacity_ || grow(count); }
  // Drops values past `count`, or adds value-initialized ones up to it.
  bool resize(std::size_t count) {
    if (count > capacity_ && !grow(count)) return false;
    for (std::size_t i = size_; i < count; ++i) ::new (static_cast<void*>(data_ + i)) T();
    size_ = count;
    return true;
  }
  // `values` (which may be a part of this array) at the end.
  bool append(Span<const T> values) {
    // With room, even values of this array lie before where they go.
    if (values.size() <= capacity_ - size_) {
      if (!values.empty()) {
        std::memcpy(static_cast<void*>(data_ + size_), values.data(), values.size() * sizeof(T));
      }
      size_ += values.size();
      return true;
    }
    return insert(size_, values);
  }
  // `values` (which may be a part of this array) before index `at`.
  bool insert(std::size_t at, Span<const T> values) {
    const std::size_t count = values.size();
    if (count == 0) return true;
    if (size_ + count > capacity_) {
      // The values may be this array's own, which growing moves.
      const T* old = data_;
      const std::size_t offset = static_cast<std::size_t>(values.data() - old);
      const bool own = old != nullptr && values.data() >= old && values.data() < old + size_;
      if (!grow(size_ + count)) return false;
      if (own) values = Span<const T>(data_ + offset, count);
    }
    if (at < size_) {
      std::memmove(static_cast<void*>(data_ + at + count), data_ + at, (size_ - at) * sizeof(T));
      // Own values after `at` moved with the tail.
      if (values.data() >= data_ + at && values.data() < data_ + size_) {
        values = Span<const T>(values.data() + count, count);
      }
    }
    std::memmove(static_cast<void*>(data_ + at), values.data(), count * sizeof(T));
    size_ += count;
    return true;
  }

 private:
  bool grow(std::size_t needed) {
    if (arena_ == nullptr) return false;
    std::size_t room = capacity_ < 8 ? 8 : 2 * capacity_;
    if (room < needed) room = needed;
    // A size past what can be counted asks for all the bytes there are,
    // which the arena refuses, failing as for any request it cannot meet.
    const std::size_t limit = static_cast<std::size_t>(-1) / sizeof(T);
    const std::size_t bytes = room <= limit ? room * sizeof(T) : static_cast<std::size_t>(-1);
    void* block = arena_->grow(data_, size_ * sizeof(T), bytes, alignof(T));
    if (block == nullptr) return false;
    data_ = static_cast<T*>(block);
    capacity_ = room;
    return true;
  }

  T* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  Arena* arena_ = nullptr;
};

}  // namespace welm
