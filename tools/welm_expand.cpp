// welm-expand: runs a macro of the core on one item read from a file or
// standard input, and prints what the compiler would receive.
//
//   welm-expand [--zarn] [--tokens] [--used-linker] [--args TEXT] [FILE]
//
// --args gives the tokens inside the attribute's parentheses, such as
// `priority = 200`.
//
// Exit status: 0 expansion on stdout; 1 the item does not parse (the
// compile-error tokens on stdout); 2 the macro refuses the item (the
// compile error and the item as written on stdout); 64 usage error or
// unreadable input; 70 an internal error of the core (its message on
// stderr).
#include <cstdio>
#include <cstring>
#include <string>
#include <variant>

#include "driver/expand.h"
#include "text/lexer.h"
#include "text/render.h"

namespace {

constexpr int kUsage = 64;
constexpr int kInternalError = 70;

int usage() {
  std::fputs("usage: welm-expand [--zarn] [--tokens] [--used-linker] [--args TEXT] [FILE]\n",
             stderr);
  return kUsage;
}

bool read_all(std::FILE* f, std::string& out) {
  char buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  return std::ferror(f) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  welm::MacroName macro = welm::MacroName::Welm;
  welm::Options options;
  bool tokens = false;
  const char* path = nullptr;
  const char* arguments = "";
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--zarn") == 0) {
      macro = welm::MacroName::Zarn;
    } else if (std::strcmp(argv[i], "--tokens") == 0) {
      tokens = true;
    } else if (std::strcmp(argv[i], "--used-linker") == 0) {
      options.used_linker = true;
    } else if (std::strcmp(argv[i], "--args") == 0 && i + 1 < argc) {
      arguments = argv[++i];
    } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
      return usage();
    } else if (path == nullptr) {
      path = argv[i];
    } else {
      return usage();
    }
  }

  std::string source;
  std::FILE* f = path == nullptr || std::strcmp(path, "-") == 0 ? stdin : std::fopen(path, "rb");
  if (f == nullptr || !read_all(f, source)) {
    std::fprintf(stderr, "welm-expand: cannot read %s\n",
                 path == nullptr ? "standard input" : path);
    return kUsage;
  }
  if (f != stdin) std::fclose(f);

  welm::Arena arena;
  auto lexed = welm::lex(source, arena);
  if (auto* error = error_of(lexed)) {
    std::fprintf(stderr, "welm-expand: %.*s\n", static_cast<int>(error->message.size()),
                 error->message.data());
    return kUsage;
  }
  auto lexed_arguments = welm::lex(arguments, arena);
  if (auto* error = error_of(lexed_arguments)) {
    std::fprintf(stderr, "welm-expand: --args: %.*s\n", static_cast<int>(error->message.size()),
                 error->message.data());
    return kUsage;
  }
  const welm::TokenStream& item = lexed.value();
  // As the host does, the arguments' tokens are numbered after the item's.
  for (welm::Token& t : lexed_arguments.value())
    t.source += static_cast<std::uint32_t>(item.size());
  welm::MacroCall call{item, arena, options, lexed_arguments.value()};
  welm::Expansion e = welm::expand(macro, call);
  if (e.status == welm::ExpandStatus::InternalError) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(e.message.size()), e.message.data());
    return kInternalError;
  }
  std::string out = tokens ? welm::render_token_lines(e.tokens) : welm::render_source(e.tokens);
  std::fwrite(out.data(), 1, out.size(), stdout);
  if (e.status == welm::ExpandStatus::ParseFailed) return 1;
  return e.status == welm::ExpandStatus::Refused ? 2 : 0;
}
