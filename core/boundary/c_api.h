/* The C boundary between the Rust glue and the core: flat token records in,
 * flat token records out, and an explicit free. No C++ exception crosses it
 * and no state is kept between calls. */
#ifndef WELM_C_API_H
#define WELM_C_API_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Every value that crosses the boundary has its name here, once. The core
 * ties its own enums and the record layout to these with static_asserts
 * (c_api.cpp); the Rust glue mirrors them in its `abi` module, with const
 * assertions on the layout, and a test of the glue (src/abi_test.rs) reads
 * this file and compares every value and record field with the module's.
 * An input record whose kind, delimiter or spacing is not listed here is
 * malformed, as is a macro not listed. */

/* The `macro` argument of welm_expand_with_arguments. */
typedef enum welm_macro { WELM_MACRO_WELM = 0, WELM_MACRO_ZARN = 1 } welm_macro;

/* Bits of the `options` argument of welm_expand_with_arguments; other bits
 * are ignored. */
typedef enum welm_option { WELM_OPTION_USED_LINKER = 1 } welm_option;

/* welm_output.status. The first three come with tokens: the expansion; the
 * compile error for an item that does not parse; the compile error of a
 * refusal followed by the item as written. WELM_INTERNAL_ERROR (memory ran
 * out, malformed input records) comes with a message only. */
typedef enum welm_status {
  WELM_EXPANDED = 0,
  WELM_PARSE_FAILED = 1,
  WELM_INTERNAL_ERROR = 2,
  WELM_REFUSED = 3
} welm_status;

/* welm_token.kind. WELM_KIND_TEXT is output only: a run of token trees
 * written by the library, all with the call-site span, as Rust source text
 * that lexes back to exactly those trees (parse it as one token stream). */
typedef enum welm_kind {
  WELM_KIND_IDENT = 0,
  WELM_KIND_PUNCT = 1,
  WELM_KIND_LITERAL = 2,
  WELM_KIND_GROUP = 3,
  WELM_KIND_TEXT = 4
} welm_kind;

/* welm_token.delimiter, for groups. */
typedef enum welm_delimiter {
  WELM_DELIMITER_PARENTHESIS = 0,
  WELM_DELIMITER_BRACE = 1,
  WELM_DELIMITER_BRACKET = 2,
  WELM_DELIMITER_NONE = 3
} welm_delimiter;

/* welm_token.spacing, for punctuation. */
typedef enum welm_spacing { WELM_SPACING_ALONE = 0, WELM_SPACING_JOINT = 1 } welm_spacing;

/* welm_token.origin, output only (input records come from the call's own
 * tokens): where the token's span comes from. */
typedef enum welm_origin {
  /* Written by the library, at the call site. */
  WELM_ORIGIN_CALL_SITE = 0,
  /* A copy of input token `source`, printed back. */
  WELM_ORIGIN_INPUT = 1,
  /* A new token with the span of input token `source`. */
  WELM_ORIGIN_INPUT_SPAN = 2,
  /* The location of input token `source`, resolved at the call site. */
  WELM_ORIGIN_INPUT_AT_CALL_SITE = 3
} welm_origin;

/* Bits of welm_token.flags; the input's other bits are ignored. */
typedef enum welm_flag { WELM_FLAG_RAW = 1, WELM_FLAG_VERBATIM = 2 } welm_flag;

/* The record of one token; the fields hold the values above. Layout, on
 * every target: 24 bytes, the five bytes and `reserved` at 0..8, then the
 * four 32-bit fields at 8, 12, 16 and 20. */
typedef struct welm_token {
  uint8_t kind;
  uint8_t delimiter;
  uint8_t spacing;
  uint8_t flags; /* WELM_FLAG_RAW for r#idents; WELM_FLAG_VERBATIM (output):
                    an unchanged copy of input group `source`, sent without
                    its inner tokens */
  uint8_t origin;
  uint8_t reserved[3];
  uint32_t source;
  uint32_t end; /* groups: index one past the last inner token */
  uint32_t text_offset;
  uint32_t text_len;
} welm_token;

/* Layout: `status` in the first pointer-sized word, then one word per
 * field (size_t is as wide as a pointer on every supported target). */
typedef struct welm_output {
  int32_t status; /* a welm_status */
  const welm_token* tokens;
  size_t token_count;
  /* The texts of the output tokens; for WELM_INTERNAL_ERROR, the message. */
  const char* text;
  size_t text_len;
  void* owner;
} welm_output;

/* Runs macro `macro` on the item tokens, with the attribute's arguments.
 * Input texts are slices of `text`. Records [0, item_count) are the item,
 * records [item_count, token_count) the tokens inside the attribute's
 * parentheses (indices stay those of the whole array, in `source` and
 * `end`). No group may cross item_count. Always fills `out`; release it
 * with welm_output_free. */
void welm_expand_with_arguments(uint32_t macro, uint32_t options, const welm_token* tokens,
                                size_t token_count, size_t item_count, const char* text,
                                size_t text_len, welm_output* out);

void welm_output_free(welm_output* out);

#ifdef __cplusplus
}
#endif

#endif
