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

enum { WELM_MACRO_WELM = 0, WELM_MACRO_ZARN = 1 };
enum { WELM_OPTION_USED_LINKER = 1 };
enum { WELM_EXPANDED = 0, WELM_PARSE_FAILED = 1, WELM_ABORTED = 2 };

/* Token kinds: 0 identifier, 1 punctuation, 2 literal, 3 group; in the
 * output also 4, a run of token trees written by the library, all with the
 * call-site span, as Rust source text that lexes back to exactly those
 * trees (parse it as one token stream).
 * Delimiters: 0 parenthesis, 1 brace, 2 bracket, 3 none.
 * Spacing: 0 alone, 1 joint.
 * Origins (output only): 0 call site, 1 a copy of input token `source`,
 * 2 a new token with the span of input token `source`, 3 the location of
 * input token `source` resolved at the call site. */
enum { WELM_KIND_TEXT = 4 };
enum { WELM_FLAG_RAW = 1, WELM_FLAG_VERBATIM = 2 };

typedef struct welm_token {
  uint8_t kind;
  uint8_t delimiter;
  uint8_t spacing;
  uint8_t flags;  /* WELM_FLAG_RAW for r#idents; WELM_FLAG_VERBATIM (output):
                     an unchanged copy of input group `source`, sent without
                     its inner tokens */
  uint8_t origin;
  uint8_t reserved[3];
  uint32_t source;
  uint32_t end;   /* groups: index one past the last inner token */
  uint32_t text_offset;
  uint32_t text_len;
} welm_token;

typedef struct welm_output {
  int32_t status;  /* WELM_EXPANDED, WELM_PARSE_FAILED or WELM_ABORTED */
  const welm_token* tokens;
  size_t token_count;
  /* The texts of the output tokens; for WELM_ABORTED, the abort message. */
  const char* text;
  size_t text_len;
  void* owner;
} welm_output;

/* Runs macro `macro` on the item tokens. Input texts are slices of `text`.
 * Always fills `out`; release it with welm_output_free. */
void welm_expand(uint32_t macro, uint32_t options, const welm_token* tokens,
                 size_t token_count, const char* text, size_t text_len,
                 welm_output* out);

void welm_output_free(welm_output* out);

#ifdef __cplusplus
}
#endif

#endif
