// A text: a view of characters that something else owns (a string literal,
// the call's input, the arena), as a pointer and a length. It compares,
// slices and searches, and everything it does works in constant expressions
// too, so constant tables are made of texts.
#pragma once

#include <cstddef>

namespace welm {

class Text {
 public:
  static constexpr std::size_t kNotFound = static_cast<std::size_t>(-1);

  constexpr Text() = default;
  constexpr Text(const char* data, std::size_t size) : data_(data), size_(size) {}
  // A string literal, without its terminating zero.
  template <std::size_t N>
  constexpr Text(const char (&literal)[N]) : data_(literal), size_(N - 1) {}
  // Any string type with `data()` and `size()`, which the tools' standard
  // strings have: the text is a view of it, so it must outlive the text.
  template <typename String, typename = decltype(static_cast<const char*>(
                                                     static_cast<const String*>(nullptr)->data()) +
                                                 static_cast<const String*>(nullptr)->size())>
  constexpr Text(const String& string) : data_(string.data()), size_(string.size()) {}

  // Any string type made from a pointer and a length, such as the tools'
  // standard strings and views.
  template <typename String,
            typename = decltype(String(static_cast<const char*>(nullptr), std::size_t{}))>
  operator String() const {
    return String(data_, size_);
  }

  constexpr const char* data() const { return data_; }
  constexpr std::size_t size() const { return size_; }
  constexpr bool empty() const { return size_ == 0; }
  constexpr char operator[](std::size_t i) const { return data_[i]; }
  constexpr const char* begin() const { return data_; }
  constexpr const char* end() const { return data_ + size_; }

  // The characters [at, at + count), cut at the end.
  constexpr Text slice(std::size_t at, std::size_t count = kNotFound) const {
    if (at > size_) at = size_;
    if (count > size_ - at) count = size_ - at;
    return Text(data_ + at, count);
  }
  // The index of the first `c`, or kNotFound.
  constexpr std::size_t find(char c) const {
    for (std::size_t i = 0; i < size_; ++i) {
      if (data_[i] == c) return i;
    }
    return kNotFound;
  }

  friend constexpr bool operator==(Text a, Text b) {
    if (a.size_ != b.size_) return false;
    for (std::size_t i = 0; i < a.size_; ++i) {
      if (a.data_[i] != b.data_[i]) return false;
    }
    return true;
  }
  friend constexpr bool operator!=(Text a, Text b) { return !(a == b); }
  // Byte-wise order, shorter first where one is a prefix of the other.
  friend constexpr bool operator<(Text a, Text b) {
    const std::size_t n = a.size_ < b.size_ ? a.size_ : b.size_;
    for (std::size_t i = 0; i < n; ++i) {
      const auto x = static_cast<unsigned char>(a.data_[i]);
      const auto y = static_cast<unsigned char>(b.data_[i]);
      if (x != y) return x < y;
    }
    return a.size_ < b.size_;
  }

 private:
  const char* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace welm
