// The attribute shapes the blocks write.
#pragma once

#include <initializer_list>
#include <string_view>

#include "syntax/token_builder.h"

namespace welm {

// `#[«inner»]`.
template <typename Inner>
void attribute(TokenBuilder& b, Inner&& inner) {
  // The `#` is a punct of its own and the brackets are a group. `inner` takes no argument, so it
  // has to write to the same builder `b` for its tokens to land inside them.
  b.punct('#');
  b.group(Delimiter::Bracket, inner);
}

// `#[cfg_attr(«condition», link_section = «section»)]`.
template <typename Condition>
void section_attribute(TokenBuilder& b, Condition&& condition, std::string_view section) {
  attribute(b, [&] {
    b.ident("cfg_attr");
    b.group(Delimiter::Parenthesis, [&] {
      // The condition's tokens have to come first: `cfg_attr` reads everything after the comma as
      // the attribute to apply when the condition holds.
      condition();
      b.punct(',');
      b.ident("link_section");
      b.punct('=');
      b.literal(section);
    });
  });
}

// `#[«name»(«word», «word»)]`.
inline void word_list_attribute(TokenBuilder& b, std::string_view name,
                                std::initializer_list<std::string_view> words) {
  attribute(b, [&] {
    b.ident(name);
    b.group(Delimiter::Parenthesis, [&] {
      bool first = true;
      for (std::string_view word : words) {
        // A comma goes in front of each word but the first, so none trails: `hidden` alone gives
        // `(hidden)`, and an empty list gives `()`.
        if (!first) b.punct(',');
        first = false;
        b.ident(word);
      }
    });
  });
}

}  // namespace welm
