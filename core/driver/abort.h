// An abort: the unrecoverable failure of a macro call, carrying the exact
// message the user sees. It is thrown where the failure is found and caught
// only by `expand` (expand.h), so it never leaves the core.
#pragma once

#include <string>
#include <utility>

namespace welm {

struct Abort {
  std::string message;
};

[[noreturn]] inline void abort_with(std::string message) { throw Abort{std::move(message)}; }

}  // namespace welm
