// The static constructor expansion. The code follows the emitted template:
//
//   «guard»
//   static mut «storage» : Option < «ty» > = None ;
//   #[doc(hidden)] #[allow(non_camel_case_types)]
//   «vis» struct «ident» < T > { _data : :: core :: marker :: PhantomData < T > }
//   «attrs»
//   «vis» static «ident» : «ident» < «ty» > =
//       «ident» { _data : :: core :: marker :: PhantomData :: < «ty» > } ;
//   impl :: core :: ops :: Deref for «ident» < «ty» > {
//       type Target = «ty» ;
//       fn deref ( & self ) -> & 'static «ty» {
//           unsafe { «storage» . as_ref ( ) . unwrap ( ) }
//       }
//   }
//   «retention» «lint attributes» «constructor section attributes»
//   static «welm_ident» : unsafe extern "C" fn ( ) = {
//       «startup text section»
//       extern "C" fn initer ( ) {
//           let val : «ty» = «expr» ;
//           unsafe { «storage» = Some ( val ) ; }
//       } ;
//       initer
//   } ;
#include "constructor/static_constructor.h"

#include "constructor/target_sections.h"
#include "front_end/abort.h"

namespace welm {

namespace {

bool is_punct(const Token& t, char c) {
  return t.kind == TokenKind::Punct && t.text.size() == 1 && t.text[0] == c;
}

// A parenthesis group right after an identifier is a function signature
// (`fn(&str)`, `Fn(&str)`): its lifetimes and its return type's belong to it.
bool is_signature(const TokenStream& input, std::uint32_t group, std::uint32_t begin) {
  return input[group].delimiter == Delimiter::Parenthesis && group > begin &&
         input[group - 1].kind == TokenKind::Ident;
}

// The end of a signature's `-> T` starting at `i`: the first `,`, `+`, `;`,
// `=` or unmatched `>` outside the return type's own angle brackets.
std::uint32_t return_type_end(const TokenStream& input, std::uint32_t i, std::uint32_t end) {
  int depth = 0;
  while (i < end) {
    const Token& t = input[i];
    bool arrow = is_punct(t, '-') && i + 1 < end && is_punct(input[i + 1], '>');
    if (arrow) {
      i += 2;
      continue;
    }
    if (is_punct(t, '<')) ++depth;
    if (is_punct(t, '>') && depth-- == 0) break;
    if (depth == 0 && (is_punct(t, ',') || is_punct(t, '+') || is_punct(t, ';') ||
                       is_punct(t, '='))) {
      break;
    }
    i = next_tree(input, i);
  }
  return i;
}

// Past this nesting depth a type is copied as it stands; no real type comes
// near it, and it bounds the recursion for any input.
constexpr int kMaxTypeDepth = 128;

void write_type_trees(TokenBuilder& b, const TokenStream& input, TokenRange range, int depth);

// Copies a static's type, writing `'static` for every lifetime it leaves
// out: a static's type may elide them, but the `Deref` implementation's
// `Target` may not, so `&str` becomes `&'static str` (what the compiler
// reads it as in a static). Function signatures (`fn(&str) -> &str`,
// `Fn(&str)`) keep theirs, and in an array type `[T; N]` only `T` is a type.
void write_type(TokenBuilder& b, const TokenStream& input, TokenRange range, int depth = 0) {
  if (depth > kMaxTypeDepth) return b.copy(input, range);
  std::uint32_t semicolon = range.begin;
  while (semicolon < range.end && !is_punct(input[semicolon], ';')) {
    semicolon = next_tree(input, semicolon);
  }
  write_type_trees(b, input, TokenRange{range.begin, semicolon}, depth);
  b.copy(input, TokenRange{semicolon, range.end});
}

void write_type_trees(TokenBuilder& b, const TokenStream& input, TokenRange range, int depth) {
  std::uint32_t i = range.begin;
  while (i < range.end) {
    const Token& t = input[i];
    std::uint32_t next = next_tree(input, i);
    if (t.kind == TokenKind::Group && is_signature(input, i, range.begin)) {
      if (next + 1 < range.end && is_punct(input[next], '-') && is_punct(input[next + 1], '>')) {
        next = return_type_end(input, next + 2, range.end);
      }
      b.copy(input, TokenRange{i, next});
    } else if (t.kind == TokenKind::Group && t.delimiter != Delimiter::Brace) {
      std::size_t open = b.size();
      b.group(t.delimiter, [&] { write_type(b, input, TokenRange{i + 1, t.end}, depth + 1); });
      b.set_origin(open, SpanOrigin::InputSpan, i);
    } else {
      b.copy_tree(input, i);
      bool elided_ref = is_punct(t, '&') && (next == range.end || !is_punct(input[next], '\''));
      bool anonymous = is_punct(t, '\'') && next < range.end &&
                       input[next].kind == TokenKind::Ident && input[next].text == "_";
      if (elided_ref) b.lifetime_static();
      if (anonymous) {
        b.ident("static");
        ++next;
      }
    }
    i = next;
  }
}

struct StaticWriter {
  TokenBuilder& b;
  const MacroCall& call;
  const StaticItem& item;

  void ident() { b.copy_tree(call.input, item.ident); }
  void ty() { write_type(b, call.input, item.ty); }
  void vis() {
    if (item.has_visibility) b.copy(call.input, item.vis);
  }
  void empty_parens() { b.group(Delimiter::Parenthesis, [] {}); }

  // «ident» < «ty» >
  void wrapper_of_ty() {
    ident();
    b.punct('<');
    ty();
    b.punct('>');
  }

  // :: core :: marker :: PhantomData
  void phantom_data_path() {
    b.op("::");
    b.ident("core");
    b.op("::");
    b.ident("marker");
    b.op("::");
    b.ident("PhantomData");
  }

  void storage_static(const ParsedIdent& storage) {
    b.ident("static");
    b.ident("mut");
    b.ident(storage.name, storage.is_raw);
    b.punct(':');
    b.ident("Option");
    b.punct('<');
    ty();
    b.punct('>');
    b.punct('=');
    b.ident("None");
    b.punct(';');
  }

  void wrapper_type() {
    b.punct('#');
    b.group(Delimiter::Bracket, [&] {
      b.ident("doc");
      b.group(Delimiter::Parenthesis, [&] { b.ident("hidden"); });
    });
    b.punct('#');
    b.group(Delimiter::Bracket, [&] {
      b.ident("allow");
      b.group(Delimiter::Parenthesis, [&] { b.ident("non_camel_case_types"); });
    });
    vis();
    b.ident("struct");
    ident();
    b.punct('<');
    b.ident("T");
    b.punct('>');
    b.group(Delimiter::Brace, [&] {
      b.ident("_data");
      b.punct(':');
      phantom_data_path();
      b.punct('<');
      b.ident("T");
      b.punct('>');
    });
  }

  void user_static() {
    for (const Attribute& attr : item.attrs) b.copy(call.input, attr.tokens);
    vis();
    b.ident("static");
    ident();
    b.punct(':');
    wrapper_of_ty();
    b.punct('=');
    ident();
    b.group(Delimiter::Brace, [&] {
      b.ident("_data");
      b.punct(':');
      phantom_data_path();
      b.op("::");
      b.punct('<');
      ty();
      b.punct('>');
    });
    b.punct(';');
  }

  void deref_impl(const ParsedIdent& storage) {
    b.ident("impl");
    b.op("::");
    b.ident("core");
    b.op("::");
    b.ident("ops");
    b.op("::");
    b.ident("Deref");
    b.ident("for");
    wrapper_of_ty();
    b.group(Delimiter::Brace, [&] {
      b.ident("type");
      b.ident("Target");
      b.punct('=');
      ty();
      b.punct(';');
      b.ident("fn");
      b.ident("deref");
      b.group(Delimiter::Parenthesis, [&] {
        b.punct('&');
        b.ident("self");
      });
      b.op("->");
      b.punct('&');
      b.lifetime_static();
      ty();
      b.group(Delimiter::Brace, [&] {
        b.ident("unsafe");
        b.group(Delimiter::Brace, [&] {
          b.ident(storage.name, storage.is_raw);
          b.punct('.');
          b.ident("as_ref");
          empty_parens();
          b.punct('.');
          b.ident("unwrap");
          empty_parens();
        });
      });
    });
  }

  void registration_static(const TokenStream& sections,
                           const ParsedIdent& welm_ident,
                           const ParsedIdent& storage) {
    plain_retention(b);
    plain_lint_attributes(b);
    b.append(sections);
    b.ident("static");
    b.ident(welm_ident.name, welm_ident.is_raw);
    b.punct(':');
    b.ident("unsafe");
    b.ident("extern");
    b.literal("\"C\"");
    b.ident("fn");
    empty_parens();
    b.punct('=');
    b.group(Delimiter::Brace, [&] {
      startup_text_section(b);
      b.ident("extern");
      b.literal("\"C\"");
      b.ident("fn");
      b.ident("initer");
      empty_parens();
      b.group(Delimiter::Brace, [&] {
        // The value is bound at the declared type, so the initializer is
        // checked and coerced against it as in any static.
        b.ident("let");
        b.ident("val");
        b.punct(':');
        ty();
        b.punct('=');
        b.copy(call.input, item.expr);
        b.punct(';');
        b.ident("unsafe");
        b.group(Delimiter::Brace, [&] {
          b.ident(storage.name, storage.is_raw);
          b.punct('=');
          b.ident("Some");
          b.group(Delimiter::Parenthesis, [&] { b.ident("val"); });
          b.punct(';');
        });
      });
      b.punct(';');
      b.ident("initer");
    });
    b.punct(';');
  }
};

}  // namespace

void check_static_item(const MacroCall& call, const StaticItem& item) {
  if (item.mut_kw != kNoToken) {
    abort_with("#[welm]-annotated static objects must not be mutable");
  }
  for (const Attribute& attr : item.attrs) {
    for (std::uint32_t segment : attr.path) {
      if (call.input[segment].text == "no_mangle") {
        abort_with("#[welm]-annotated static objects do not support #[no_mangle]");
      }
    }
  }
}

TokenStream static_constructor(const MacroCall& call, const StaticItem& item,
                               const ParsedIdent& welm_ident,
                               const ParsedIdent& storage_ident) {
  TokenStream sections = constructor_section_attributes();
  TokenStream out;
  TokenBuilder b(out);
  StaticWriter w{b, call, item};
  unsupported_target_guard(b, MacroName::Welm);
  w.storage_static(storage_ident);
  w.wrapper_type();
  w.user_static();
  w.deref_impl(storage_ident);
  w.registration_static(sections, welm_ident, storage_ident);
  return out;
}

}  // namespace welm
