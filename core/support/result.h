// Errors as values: the result of a step that may fail, holding a value or
// an error, and a value that may be missing. Both hold their value in place
// (it must be default-constructible), so neither allocates.
#pragma once

#include "support/move.h"

namespace welm {

template <typename T, typename Error>
class Result {
 public:
  Result(T value) : value_(welm::move(value)), ok_(true) {}
  Result(const Error& error) : error_(error) {}

  bool ok() const { return ok_; }
  T& value() { return value_; }
  const T& value() const { return value_; }
  const Error& error() const { return error_; }

 private:
  T value_{};
  Error error_{};
  bool ok_ = false;
};

template <typename T>
class Optional {
 public:
  Optional() = default;
  Optional(const T& value) : value_(value), has_value_(true) {}

  explicit operator bool() const { return has_value_; }
  const T& operator*() const { return value_; }
  const T* operator->() const { return &value_; }

 private:
  T value_{};
  bool has_value_ = false;
};

}  // namespace welm
