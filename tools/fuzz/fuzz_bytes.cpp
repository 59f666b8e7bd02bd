// Bytes in, every way into the core out.
//
// Input that lexes as Rust runs through both macros, with and without the
// used(linker) option, via `expand` and via the C API with the records the
// Rust glue would send; then corrupted copies of those records go straight
// to the C API, which must reject exactly the malformed ones. Input that
// does not lex is read as token records of its own (see records_from_bytes),
// so the core also sees well-nested streams with arbitrary texts: empty or
// multi-character punctuation, identifiers that are keywords or not UTF-8.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "fuzz_common.h"
#include "text/lexer.h"

namespace {

using namespace welm_fuzz;

// Three bytes per record: kind, delimiter, spacing and the raw flag from the
// first; a text of up to 7 bytes, a slice of the input itself, from the
// second; for a group, how many of the following records it holds from the
// third. Group ends always nest, so the core's parser gets to read these.
std::vector<welm_token> records_from_bytes(const std::uint8_t* data, std::size_t size) {
  const std::size_t count = size / 3;
  std::vector<welm_token> records(count);
  std::vector<std::uint32_t> ends;
  for (std::size_t i = 0; i < count; ++i) {
    while (!ends.empty() && ends.back() == i) ends.pop_back();
    const std::uint8_t* b = data + 3 * i;
    welm_token& r = records[i];
    r.kind = b[0] & 3;
    r.delimiter = (b[0] >> 2) & 3;
    r.spacing = (b[0] >> 4) & 1;
    r.flags = (b[0] >> 5) & 1;
    r.text_offset = static_cast<std::uint32_t>(3 * i + 1);
    r.text_len = static_cast<std::uint32_t>(std::min<std::size_t>(b[1] & 7, size - r.text_offset));
    if (r.kind == WELM_KIND_GROUP) {
      const std::size_t limit = ends.empty() ? count : ends.back();
      r.end = static_cast<std::uint32_t>(i + 1 + b[2] % (limit - i));
      ends.push_back(r.end);
    }
  }
  return records;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view source(reinterpret_cast<const char*>(data), size);
  Rng rng(hash_bytes(data, size));
  welm::Arena arena;
  auto lexed = welm::lex(source, arena);
  if (auto* stream = value_of(lexed)) {
    for (std::size_t i = 0; i < stream->size(); ++i) {
      const Token& t = (*stream)[i];
      require(t.origin == SpanOrigin::Input && t.source == i, "lexed token without its own origin");
    }
    check_nesting(*stream);
    run_all(*stream, arena);
    std::string text;
    const std::vector<welm_token> clean = to_records(*stream, text);
    for (int round = 0; round < 2; ++round) {
      std::vector<welm_token> records = clean;
      corrupt(records, text.size(), rng);
      run_corrupted(records, text, rng.below(2));
    }
  } else {
    require(!lexed.error().message.empty(), "empty lex error");
    const std::string text(source);
    std::vector<welm_token> records = records_from_bytes(data, size);
    require(records_well_formed(records.data(), records.size(), text.size()),
            "decoder made bad records");
    for (std::uint32_t macro : {WELM_MACRO_WELM, WELM_MACRO_ZARN}) {
      run_corrupted(records, text, macro);
    }
    corrupt(records, text.size(), rng);
    run_corrupted(records, text, rng.below(2));
  }
  // An unknown macro is malformed input too.
  welm_output out;
  welm::expand_item_records(WELM_MACRO_ZARN + 1 + rng.below(1000), 0, nullptr, 0, nullptr, 0, &out);
  require(
      out.status == WELM_INTERNAL_ERROR && std::string_view(out.text, out.text_len) == kMalformed,
      "unknown macro accepted");
  welm_output_free(&out);
  return 0;
}
