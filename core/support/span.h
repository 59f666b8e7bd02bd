// A span: a view of `count` values that something else owns (an array, a
// constant table, the arena), as a pointer and a length. What reads a run of
// values takes a span, whatever holds them.
#pragma once

#include <cstddef>

namespace welm {

template <typename T>
class Span {
 public:
  constexpr Span() = default;
  constexpr Span(T* data, std::size_t size) : data_(data), size_(size) {}
  template <std::size_t N>
  constexpr Span(T (&values)[N]) : data_(values), size_(N) {}
  // Anything with `data()` and `size()` of T: Array, and the tools'
  // standard containers.
  template <typename Container,
            typename = decltype(static_cast<T*>(static_cast<Container*>(nullptr)->data()))>
  constexpr Span(Container& values) : data_(values.data()), size_(values.size()) {}
  template <typename Container,
            typename = decltype(static_cast<T*>(static_cast<const Container*>(nullptr)->data()))>
  constexpr Span(const Container& values) : data_(values.data()), size_(values.size()) {}

  constexpr T* data() const { return data_; }
  constexpr std::size_t size() const { return size_; }
  constexpr bool empty() const { return size_ == 0; }
  constexpr T& operator[](std::size_t i) const { return data_[i]; }
  constexpr T* begin() const { return data_; }
  constexpr T* end() const { return data_ + size_; }
  constexpr T& back() const { return data_[size_ - 1]; }

  // The values [at, at + count), cut at the end.
  constexpr Span slice(std::size_t at, std::size_t count) const {
    if (at > size_) at = size_;
    if (count > size_ - at) count = size_ - at;
    return Span(data_ + at, count);
  }

 private:
  T* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace welm
