// What std::move does, without <utility>: `value` as an rvalue, so that an
// Array's storage moves to another instead of being copied.
#pragma once

namespace welm {

template <typename T>
constexpr T&& move(T& value) noexcept {
  return static_cast<T&&>(value);
}

}  // namespace welm
