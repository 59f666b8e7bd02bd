// The C boundary: see c_api.h. Input records are checked before use, so a
// malformed stream is an internal error, never an out-of-bounds read.
#include "boundary/c_api.h"

#include <cstddef>
#include <cstdlib>
#include <new>

#include "blocks/messages.h"
#include "driver/expand.h"
#include "support/arena.h"
#include "support/array.h"
#include "support/text_builder.h"
#include "tokens/token_walk.h"

// The core is compiled with hidden visibility, so the entry points are made
// visible again. COFF objects have no visibility: with cl.exe (which rejects
// the GNU attribute), clang-cl or MinGW, every external symbol of the static
// archive reaches the linker as it is.
#if defined(_WIN32)
#define WELM_EXPORT
#else
#define WELM_EXPORT __attribute__((visibility("default")))
#endif

namespace welm {

namespace {

// What welm_output points into, until welm_output_free: the records and
// their texts, in an arena of their own (the call's arena goes when the
// call returns).
struct OutputStorage {
  Arena arena;
  Array<welm_token> tokens{arena};
  TextBuilder text{arena};
};

// Kinds, delimiters, spacings and origins cross the boundary by a cast of
// the core's own enums, so each of their values is the record's value.
static_assert(static_cast<int>(TokenKind::Ident) == WELM_KIND_IDENT);
static_assert(static_cast<int>(TokenKind::Punct) == WELM_KIND_PUNCT);
static_assert(static_cast<int>(TokenKind::Literal) == WELM_KIND_LITERAL);
static_assert(static_cast<int>(TokenKind::Group) == WELM_KIND_GROUP);
static_assert(static_cast<int>(Delimiter::Parenthesis) == WELM_DELIMITER_PARENTHESIS);
static_assert(static_cast<int>(Delimiter::Brace) == WELM_DELIMITER_BRACE);
static_assert(static_cast<int>(Delimiter::Bracket) == WELM_DELIMITER_BRACKET);
static_assert(static_cast<int>(Delimiter::None) == WELM_DELIMITER_NONE);
static_assert(static_cast<int>(Spacing::Alone) == WELM_SPACING_ALONE);
static_assert(static_cast<int>(Spacing::Joint) == WELM_SPACING_JOINT);
static_assert(static_cast<int>(SpanOrigin::CallSite) == WELM_ORIGIN_CALL_SITE);
static_assert(static_cast<int>(SpanOrigin::Input) == WELM_ORIGIN_INPUT);
static_assert(static_cast<int>(SpanOrigin::InputSpan) == WELM_ORIGIN_INPUT_SPAN);
static_assert(static_cast<int>(SpanOrigin::InputAtCallSite) == WELM_ORIGIN_INPUT_AT_CALL_SITE);

// The record layout the Rust glue declares and asserts as well.
static_assert(sizeof(welm_token) == 24 && alignof(welm_token) == 4);
static_assert(offsetof(welm_token, kind) == 0);
static_assert(offsetof(welm_token, delimiter) == 1);
static_assert(offsetof(welm_token, spacing) == 2);
static_assert(offsetof(welm_token, flags) == 3);
static_assert(offsetof(welm_token, origin) == 4);
static_assert(offsetof(welm_token, reserved) == 5);
static_assert(offsetof(welm_token, source) == 8);
static_assert(offsetof(welm_token, end) == 12);
static_assert(offsetof(welm_token, text_offset) == 16);
static_assert(offsetof(welm_token, text_len) == 20);
constexpr std::size_t kWord = sizeof(void*);
static_assert(sizeof(std::size_t) == kWord && alignof(welm_output) == kWord);
static_assert(sizeof(welm_output) == 6 * kWord);
static_assert(offsetof(welm_output, status) == 0);
static_assert(offsetof(welm_output, tokens) == 1 * kWord);
static_assert(offsetof(welm_output, token_count) == 2 * kWord);
static_assert(offsetof(welm_output, text) == 3 * kWord);
static_assert(offsetof(welm_output, text_len) == 4 * kWord);
static_assert(offsetof(welm_output, owner) == 5 * kWord);

// Converts and checks the records: kinds and delimiters in range, texts
// inside the buffer, and every group's end inside its parent group.
bool read_input(const welm_token* records, std::size_t count, const char* text,
                std::size_t text_len, Arena& arena, TokenStream& out) {
  if (count >= kNoToken) return false;
  const std::uint32_t unnested = first_unnested_group(static_cast<std::uint32_t>(count), arena,
                                                      [&](std::uint32_t i, std::uint32_t& end) {
                                                        end = records[i].end;
                                                        return records[i].kind == WELM_KIND_GROUP;
                                                      });
  if (unnested != kNoToken || !out.resize(count)) return false;
  for (std::size_t i = 0; i < count; ++i) {
    const welm_token& r = records[i];
    if (r.kind > WELM_KIND_GROUP || r.delimiter > WELM_DELIMITER_NONE ||
        r.spacing > WELM_SPACING_JOINT) {
      return false;
    }
    if (r.text_offset > text_len || r.text_len > text_len - r.text_offset) return false;
    Token& t = out[i];
    t.kind = static_cast<TokenKind>(r.kind);
    t.delimiter = static_cast<Delimiter>(r.delimiter);
    t.spacing = static_cast<Spacing>(r.spacing);
    t.is_raw = (r.flags & WELM_FLAG_RAW) != 0;
    t.origin = SpanOrigin::Input;
    t.source = static_cast<std::uint32_t>(i);
    t.text = Text(text + r.text_offset, r.text_len);
    if (t.kind == TokenKind::Group) t.end = r.end;
  }
  return true;
}

// Renumbers the records from `item_count` on from 0, for `arguments` to view
// them; their `source` still names the record in the whole input. False
// when a group of the item reaches past `item_count`.
bool split_arguments(TokenStream& input, std::uint32_t item_count, TokenView& arguments) {
  for (std::uint32_t i = 0; i < item_count; ++i) {
    if (input[i].kind == TokenKind::Group && input[i].end > item_count) return false;
  }
  for (std::size_t i = item_count; i < input.size(); ++i) {
    if (input[i].kind == TokenKind::Group) input[i].end -= item_count;
  }
  arguments = TokenView(input.data() + item_count, input.size() - item_count);
  return true;
}

// Appends the trees [begin, end) as source text: a blank between tokens but
// after a joint punctuation character, so every token lexes back with its
// kind, text and spacing.
void append_source(TokenView tokens, std::uint32_t begin, std::uint32_t end, Arena& arena,
                   TextBuilder& out) {
  static constexpr char kOpen[] = "({[";
  static constexpr char kClose[] = ")}]";
  bool glue = true;
  walk_tokens(
      tokens, begin, end, arena,
      [&](std::uint32_t i, const OpenGroups&) {
        const Token& t = tokens[i];
        if (!glue) out += ' ';
        glue = false;
        if (t.kind == TokenKind::Group) {
          out += kOpen[static_cast<int>(t.delimiter)];
          return true;
        }
        if (t.kind == TokenKind::Ident && t.is_raw) out += "r#";
        out += t.text;
        glue = t.kind == TokenKind::Punct && t.spacing == Spacing::Joint;
        return false;
      },
      [&](std::uint32_t group) {
        out += ' ';
        out += kClose[static_cast<int>(tokens[group].delimiter)];
        glue = false;
      });
}

// Writes the output records. A verbatim group is sent as one record: the
// host side clones the input group it copies. A run of sibling trees that
// the library wrote itself, at the call site, is sent as one text record,
// which the host side turns into tokens in one step instead of one by one.
void write_output(TokenView tokens, Arena& arena, OutputStorage& storage) {
  // not_written[i]: how many of the first i tokens do not qualify for text
  // (printed-back tokens, tokens with an input span, invisible groups).
  Array<std::uint32_t> not_written(arena);
  if (!not_written.resize(tokens.size() + 1)) return;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const Token& t = tokens[i];
    bool text = t.origin == SpanOrigin::CallSite &&
                !(t.kind == TokenKind::Group && t.delimiter == Delimiter::None);
    not_written[i + 1] = not_written[i] + (text ? 0 : 1);
  }
  auto written_tree = [&](std::uint32_t i) {
    return not_written[next_tree(tokens, i)] == not_written[i];
  };
  Array<welm_token>& records = storage.tokens;
  records.reserve(tokens.size());
  std::size_t text_size = 0;
  for (const Token& t : tokens) {
    if (t.origin != SpanOrigin::Input) text_size += t.text.size();
  }
  storage.text.reserve(text_size);
  // For each open group being written: its end in `tokens` and its index in
  // the output records (past the records when it did not fit).
  struct OpenRecord {
    std::uint32_t end;
    std::size_t record;
  };
  Array<OpenRecord> open(arena);
  auto close_groups_until = [&](std::uint32_t i) {
    while (!open.empty() && open.back().end <= i) {
      if (open.back().record < records.size()) {
        records[open.back().record].end = static_cast<std::uint32_t>(records.size());
      }
      open.pop_back();
    }
  };
  std::uint32_t i = 0;
  auto count = static_cast<std::uint32_t>(tokens.size());
  while (i < count) {
    close_groups_until(i);
    if (written_tree(i)) {
      std::uint32_t limit = open.empty() ? count : open.back().end;
      std::uint32_t run_end = i;
      while (run_end < limit && written_tree(run_end)) run_end = next_tree(tokens, run_end);
      welm_token r{};
      r.kind = WELM_KIND_TEXT;
      r.text_offset = static_cast<std::uint32_t>(storage.text.size());
      append_source(tokens, i, run_end, arena, storage.text);
      r.text_len = static_cast<std::uint32_t>(storage.text.size() - r.text_offset);
      records.push_back(r);
      i = run_end;
      continue;
    }
    const Token& t = tokens[i];
    welm_token r{};
    r.kind = static_cast<std::uint8_t>(t.kind);
    r.delimiter = static_cast<std::uint8_t>(t.delimiter);
    r.spacing = static_cast<std::uint8_t>(t.spacing);
    r.flags = t.is_raw ? WELM_FLAG_RAW : 0;
    r.origin = static_cast<std::uint8_t>(t.origin);
    r.source = t.source;
    // Copies of input tokens are cloned by the host side: no text needed.
    if (t.origin != SpanOrigin::Input) {
      r.text_offset = static_cast<std::uint32_t>(storage.text.size());
      r.text_len = static_cast<std::uint32_t>(t.text.size());
      storage.text += t.text;
    }
    const std::size_t at = records.size();
    if (t.kind != TokenKind::Group) {
      records.push_back(r);
      ++i;
    } else if (t.origin == SpanOrigin::Input && t.verbatim) {
      r.flags |= WELM_FLAG_VERBATIM;
      r.end = static_cast<std::uint32_t>(at + 1);
      records.push_back(r);
      i = t.end;
    } else {
      records.push_back(r);
      open.push_back(OpenRecord{t.end, at});
      ++i;
    }
  }
  close_groups_until(count);
}

void set_message(welm_output* out, const char* message, std::size_t len) {
  out->status = WELM_INTERNAL_ERROR;
  out->text = message;
  out->text_len = len;
}

}  // namespace

}  // namespace welm

extern "C" WELM_EXPORT void welm_expand_with_arguments(uint32_t macro, uint32_t options,
                                                       const welm_token* tokens, size_t token_count,
                                                       size_t item_count, const char* text,
                                                       size_t text_len, welm_output* out) {
  using namespace welm;
  *out = welm_output{};
  void* memory = std::malloc(sizeof(OutputStorage));
  if (memory == nullptr) {
    return set_message(out, messages::kOutOfMemory.data(), messages::kOutOfMemory.size());
  }
  auto* storage = ::new (memory) OutputStorage();
  out->owner = storage;
  Arena arena;
  TokenStream input(arena);
  TokenView arguments;
  if (macro > WELM_MACRO_ZARN || item_count > token_count ||
      !read_input(tokens, token_count, text, text_len, arena, input) ||
      !split_arguments(input, static_cast<std::uint32_t>(item_count), arguments)) {
    const Text message = arena.failed() ? messages::kOutOfMemory : messages::kMalformedRecords;
    return set_message(out, message.data(), message.size());
  }
  MacroCall call{TokenView(input.data(), item_count), arena,
                 Options{(options & WELM_OPTION_USED_LINKER) != 0}, arguments};
  Expansion e = expand(macro == WELM_MACRO_WELM ? MacroName::Welm : MacroName::Zarn, call);
  if (e.status == ExpandStatus::InternalError) {
    return set_message(out, e.message.data(), e.message.size());
  }
  write_output(e.tokens, arena, *storage);
  if (arena.failed() || storage->arena.failed()) {
    return set_message(out, messages::kOutOfMemory.data(), messages::kOutOfMemory.size());
  }
  out->status = e.status == ExpandStatus::ParseFailed ? WELM_PARSE_FAILED
                : e.status == ExpandStatus::Refused   ? WELM_REFUSED
                                                      : WELM_EXPANDED;
  out->tokens = storage->tokens.data();
  out->token_count = storage->tokens.size();
  const Text written = storage->text.text();
  out->text = written.data();
  out->text_len = written.size();
}

extern "C" WELM_EXPORT void welm_output_free(welm_output* out) {
  if (auto* storage = static_cast<welm::OutputStorage*>(out->owner)) {
    storage->~OutputStorage();
    std::free(storage);
  }
  *out = welm_output{};
}
