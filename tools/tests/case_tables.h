// Included by the tests whose case tables use designated initializers:
// standard only from C++20, but supported by both compilers in C++17 mode,
// where they warn.
#pragma once

#if defined(__clang__)
#pragma clang diagnostic ignored "-Wc++20-designator"
#elif defined(__GNUC__)
#pragma GCC diagnostic ignored "-Wc++20-extensions"
#endif
