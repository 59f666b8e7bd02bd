// Shared by the fuzz targets: converting token streams to the C boundary's
// records, running every macro configuration on a stream, and the
// invariants every result must hold. A broken invariant calls
// __builtin_trap(), which libFuzzer reports as a crash with the input.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "blocks/messages.h"
#include "boundary/c_api.h"
#include "boundary/c_api_records.h"
#include "driver/expand.h"
#include "tokens/token.h"
#include "tokens/token_walk.h"

namespace welm_fuzz {

using welm::Delimiter;
using welm::ExpandStatus;
using welm::Expansion;
using welm::first_unnested_group;
using welm::kNoToken;
using welm::SpanOrigin;
using welm::to_records;
using welm::Token;
using welm::TokenKind;
using welm::TokenView;
// The fuzzers build their streams in standard vectors; the core reads views.
using TokenStream = std::vector<welm::Token>;

const std::string_view kMalformed = welm::messages::kMalformedRecords;

[[noreturn]] inline void fail(const char* what) {
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::fflush(stderr);
  __builtin_trap();
}

inline void require(bool ok, const char* what) {
  if (!ok) fail(what);
}

// Whether `records` are well formed by the rules c_api.h documents: kinds,
// delimiters and spacings in range, texts inside the buffer, every group's
// end after it and inside its parent. Written independently of the core's
// own check, so the two can be compared.
inline bool records_well_formed(const welm_token* records, std::size_t count,
                                std::size_t text_len) {
  std::vector<std::uint64_t> ends;
  for (std::size_t i = 0; i < count; ++i) {
    while (!ends.empty() && ends.back() == i) ends.pop_back();
    const welm_token& r = records[i];
    if (r.kind > WELM_KIND_GROUP || r.delimiter > WELM_DELIMITER_NONE ||
        r.spacing > WELM_SPACING_JOINT) {
      return false;
    }
    if (std::uint64_t{r.text_offset} + r.text_len > text_len) return false;
    if (r.kind == WELM_KIND_GROUP) {
      std::uint64_t limit = ends.empty() ? count : ends.back();
      if (r.end <= i || r.end > limit) return false;
      ends.push_back(r.end);
    }
  }
  return true;
}

// Group ends nested and in range: every group's end is after it and inside
// the group that encloses it.
inline void check_nesting(TokenView tokens) {
  std::vector<std::uint32_t> ends;
  const auto n = static_cast<std::uint32_t>(tokens.size());
  for (std::uint32_t i = 0; i < n; ++i) {
    while (!ends.empty() && ends.back() == i) ends.pop_back();
    if (tokens[i].kind != TokenKind::Group) continue;
    std::uint32_t limit = ends.empty() ? n : ends.back();
    require(tokens[i].end > i && tokens[i].end <= limit,
            "output group end out of range or not nested");
    ends.push_back(tokens[i].end);
  }
}

// The invariants of one `expand` result on `input`, whose first `item_size`
// tokens are the item (the rest the attribute's arguments).
inline void check_expansion(const Expansion& e, TokenView input, std::size_t item_size) {
  switch (e.status) {
    case ExpandStatus::Expanded:
    case ExpandStatus::ParseFailed:
    case ExpandStatus::Refused:
      break;
    case ExpandStatus::InternalError:
      require(!e.message.empty(), "empty internal-error message");
      return;
    default:
      fail("status out of range");
  }
  require(!e.tokens.empty(), "empty expansion");
  check_nesting(e.tokens);
  for (const Token& t : e.tokens) {
    if (t.origin == SpanOrigin::CallSite) {
      // Written by the library: a real token, never an empty leaf.
      require(t.kind == TokenKind::Group || !t.text.empty(), "empty written token");
      continue;
    }
    require(t.source < input.size(), "origin points past the input");
    if (t.origin == SpanOrigin::Input) {
      // A copy printed back is the input token it names.
      const Token& in = input[t.source];
      require(in.kind == t.kind && in.text == t.text && in.is_raw == t.is_raw,
              "input copy differs from its source token");
      if (t.kind == TokenKind::Group)
        require(in.delimiter == t.delimiter, "copied group changed delimiter");
      if (t.kind == TokenKind::Punct)
        require(in.spacing == t.spacing, "copied punct changed spacing");
    }
  }
  if (e.status == ExpandStatus::ParseFailed || e.status == ExpandStatus::Refused) {
    // The compile-error tokens: `:: core :: compile_error ! { "..." }`.
    require(e.tokens.size() >= 9 && e.tokens[7].kind == TokenKind::Group, "compile error shape");
  }
  if (e.status == ExpandStatus::Refused) {
    // The refusal's compile error (after a refused argument's, if any), then
    // the item's tokens printed back in order, to its last, but for a
    // refused attribute.
    std::size_t i = 0;
    while (i < e.tokens.size() && e.tokens[i].origin != SpanOrigin::Input) ++i;
    require(i < e.tokens.size() && e.tokens.back().source + 1 == item_size,
            "refused item not printed back");
    for (++i; i < e.tokens.size(); ++i) {
      require(
          e.tokens[i].origin == SpanOrigin::Input && e.tokens[i].source > e.tokens[i - 1].source,
          "refused item not printed back in order");
    }
  }
}

// The invariants of one C API result; `input_count` is the number of input
// records.
inline void check_output(const welm_output& out, std::size_t input_count) {
  switch (out.status) {
    case WELM_EXPANDED:
    case WELM_PARSE_FAILED:
    case WELM_REFUSED:
      break;
    case WELM_INTERNAL_ERROR:
      require(out.text != nullptr && out.text_len > 0, "empty internal-error message");
      require(out.token_count == 0, "tokens with an internal error");
      return;
    default:
      fail("status out of range");
  }
  require(out.token_count > 0 && out.tokens != nullptr, "no output records");
  const std::size_t n = out.token_count;
  require(n < kNoToken, "too many output records");
  welm::Arena arena;
  const std::uint32_t unnested = first_unnested_group(
      static_cast<std::uint32_t>(n), arena, [&](std::uint32_t i, std::uint32_t& end) {
        end = out.tokens[i].end;
        return out.tokens[i].kind == WELM_KIND_GROUP;
      });
  require(unnested == kNoToken, "record group end out of range or not nested");
  for (std::size_t i = 0; i < n; ++i) {
    const welm_token& r = out.tokens[i];
    require(r.kind <= WELM_KIND_TEXT && r.delimiter <= WELM_DELIMITER_NONE &&
                r.spacing <= WELM_SPACING_JOINT && r.origin <= WELM_ORIGIN_INPUT_AT_CALL_SITE,
            "record field out of range");
    if (r.kind == WELM_KIND_TEXT)
      require(r.origin == WELM_ORIGIN_CALL_SITE && r.text_len > 0,
              "text record not the library's own");
    require(std::uint64_t{r.text_offset} + r.text_len <= out.text_len, "record text out of range");
    if (r.origin != WELM_ORIGIN_CALL_SITE)
      require(r.source < input_count, "record source past the input");
    if (r.kind == WELM_KIND_GROUP && (r.flags & WELM_FLAG_VERBATIM)) {
      require(r.origin == WELM_ORIGIN_INPUT && r.end == i + 1, "verbatim group sent with contents");
    }
  }
}

// Runs the records through the C API, checks the result and frees it.
// Returns the status.
inline int run_c_api(std::uint32_t macro, std::uint32_t options, const welm_token* records,
                     std::size_t count, const char* text, std::size_t text_len) {
  welm_output out;
  welm::expand_item_records(macro, options, records, count, text, text_len, &out);
  check_output(out, count);
  int status = out.status;
  if (status == WELM_INTERNAL_ERROR && std::string_view(out.text, out.text_len) == kMalformed) {
    status = -1;  // the records were rejected
  }
  welm_output_free(&out);
  require(out.owner == nullptr && out.tokens == nullptr, "output not reset by free");
  return status;
}

inline int c_status(ExpandStatus s) {
  switch (s) {
    case ExpandStatus::Expanded:
      return WELM_EXPANDED;
    case ExpandStatus::ParseFailed:
      return WELM_PARSE_FAILED;
    case ExpandStatus::Refused:
      return WELM_REFUSED;
    case ExpandStatus::InternalError:
      return WELM_INTERNAL_ERROR;
  }
  return -2;
}

// The item with attribute arguments after it: `priority = 200`, then
// `priority =` followed by the item's own tokens, so the priority reader
// meets every kind of token in every place. The arguments are numbered after
// the item's tokens, as the host numbers them; `expand` and the C API must
// agree.
inline void run_with_arguments(TokenView input, welm::Arena& arena) {
  const auto n = static_cast<std::uint32_t>(input.size());
  auto leaf = [](TokenKind kind, std::string_view text) {
    Token t;
    t.kind = kind;
    t.origin = SpanOrigin::Input;
    t.text = text;
    return t;
  };
  for (bool item_as_value : {false, true}) {
    TokenStream arguments = {leaf(TokenKind::Ident, "priority"), leaf(TokenKind::Punct, "=")};
    if (!item_as_value) arguments.push_back(leaf(TokenKind::Literal, "200"));
    const auto prefix = static_cast<std::uint32_t>(arguments.size());
    if (item_as_value) {
      for (Token t : input) {
        if (t.kind == TokenKind::Group) t.end += prefix;
        arguments.push_back(t);
      }
    }
    TokenStream whole(input.begin(), input.end());
    for (std::uint32_t i = 0; i < arguments.size(); ++i) {
      arguments[i].source = n + i;
      whole.push_back(arguments[i]);
      if (whole.back().kind == TokenKind::Group) whole.back().end += n;
    }
    std::string text;
    std::vector<welm_token> records = to_records(whole, text);
    for (std::uint32_t macro : {WELM_MACRO_WELM, WELM_MACRO_ZARN}) {
      welm::MacroCall call{input, arena, welm::Options{}, arguments};
      Expansion e = welm::expand(
          macro == WELM_MACRO_WELM ? welm::MacroName::Welm : welm::MacroName::Zarn, call);
      check_expansion(e, whole, n);
      welm_output out;
      welm_expand_with_arguments(macro, 0, records.data(), records.size(), n, text.data(),
                                 text.size(), &out);
      check_output(out, records.size());
      require(out.status == c_status(e.status), "C API and expand disagree with arguments");
      welm_output_free(&out);
    }
  }
}

// Every macro configuration on a well-formed stream, through `expand` and
// through the C API; the two must agree on the outcome. Then the same with
// attribute arguments.
inline void run_all(TokenView input, welm::Arena& arena) {
  std::string text;
  std::vector<welm_token> records = to_records(input, text);
  for (std::uint32_t macro : {WELM_MACRO_WELM, WELM_MACRO_ZARN}) {
    for (std::uint32_t options : {0u, static_cast<std::uint32_t>(WELM_OPTION_USED_LINKER)}) {
      welm::MacroCall call{input, arena, welm::Options{options != 0}};
      Expansion e = welm::expand(
          macro == WELM_MACRO_WELM ? welm::MacroName::Welm : welm::MacroName::Zarn, call);
      check_expansion(e, input, input.size());
      int status =
          run_c_api(macro, options, records.data(), records.size(), text.data(), text.size());
      require(status != -1, "well-formed records rejected");
      require(status == c_status(e.status), "C API and expand disagree");
    }
  }
  run_with_arguments(input, arena);
}

// Runs corrupted records through the C API: they are rejected with the
// malformed-records error exactly when they break the documented rules, and
// are otherwise handled like any input.
inline void run_corrupted(const std::vector<welm_token>& records, const std::string& text,
                          std::uint32_t macro) {
  const bool ok = records_well_formed(records.data(), records.size(), text.size());
  for (std::uint32_t options : {0u, static_cast<std::uint32_t>(WELM_OPTION_USED_LINKER)}) {
    int status =
        run_c_api(macro, options, records.data(), records.size(), text.data(), text.size());
    if (!ok) require(status == -1, "malformed records accepted");
    if (ok) require(status != -1, "well-formed records rejected");
  }
}

// A small deterministic generator, so a corruption is a function of the
// input bytes alone and every finding reproduces.
struct Rng {
  std::uint64_t state;
  explicit Rng(std::uint64_t seed) : state(seed * 0x9E3779B97F4A7C15ull + 1) {}
  std::uint64_t next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  }
  std::uint32_t below(std::uint32_t n) {
    return n == 0 ? 0 : static_cast<std::uint32_t>(next() % n);
  }
};

inline std::uint64_t hash_bytes(const std::uint8_t* data, std::size_t size) {
  std::uint64_t h = 1469598103934665603ull;
  for (std::size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 1099511628211ull;
  return h;
}

// Damages a few fields of a few records: kinds, delimiters, spacing, flags,
// group ends and text slices, each towards the edges of its range.
inline void corrupt(std::vector<welm_token>& records, std::size_t text_len, Rng& rng) {
  if (records.empty()) return;
  const auto n = static_cast<std::uint32_t>(records.size());
  const std::uint32_t edits = 1 + rng.below(3);
  for (std::uint32_t k = 0; k < edits; ++k) {
    welm_token& r = records[rng.below(n)];
    switch (rng.below(9)) {
      case 0:
        r.kind = static_cast<std::uint8_t>(rng.below(WELM_KIND_GROUP + 3));
        break;
      case 1:
        r.delimiter = static_cast<std::uint8_t>(rng.below(WELM_DELIMITER_NONE + 3));
        break;
      case 2:
        r.spacing = static_cast<std::uint8_t>(rng.below(WELM_SPACING_JOINT + 2));
        break;
      case 3:
        r.flags = static_cast<std::uint8_t>(rng.next());
        break;
      case 4:
        r.end = rng.below(n + 3);
        break;
      case 5:
        r.end = static_cast<std::uint32_t>(rng.next());
        break;
      case 6:
        r.text_offset = rng.below(static_cast<std::uint32_t>(text_len) + 3);
        break;
      case 7:
        r.text_len = rng.below(static_cast<std::uint32_t>(text_len) + 3);
        break;
      case 8:
        r.text_offset = UINT32_MAX - rng.below(4);
        r.text_len = rng.below(8);
        break;
    }
  }
}

}  // namespace welm_fuzz
