// The WebAssembly blocks: see wasm.h.
#include "blocks/wasm.h"

#include "blocks/attribute_writer.h"
#include "blocks/targets.h"

namespace welm {

namespace {

void cfg_wasm(TokenBuilder& b) {
  attribute(b, [&] {
    b.ident("cfg");
    b.group(Delimiter::Parenthesis, [&] { wasm_family_condition(b); });
  });
}

void relaxed(TokenBuilder& b) {
  b.absolute_path({"core", "sync", "atomic", "Ordering", "Relaxed"});
}

}  // namespace

void wasm_once_guard(TokenBuilder& b, bool returns_zero) {
  cfg_wasm(b);
  b.group(Delimiter::Brace, [&] {
    b.ident("static");
    b.ident("ONCE");
    b.punct(':');
    b.absolute_path({"core", "sync", "atomic", "AtomicBool"});
    b.punct('=');
    b.absolute_path({"core", "sync", "atomic", "AtomicBool", "new"});
    b.group(Delimiter::Parenthesis, [&] { b.ident("false"); });
    b.punct(';');
    b.ident("if");
    b.ident("ONCE");
    b.punct('.');
    b.ident("load");
    b.group(Delimiter::Parenthesis, [&] { relaxed(b); });
    b.group(Delimiter::Brace, [&] {
      b.ident("return");
      if (returns_zero) b.literal("0");
      b.punct(';');
    });
    b.ident("ONCE");
    b.punct('.');
    b.ident("store");
    b.group(Delimiter::Parenthesis, [&] {
      b.ident("true");
      b.punct(',');
      relaxed(b);
    });
    b.punct(';');
  });
}

void wasm_zarn_refusal(TokenBuilder& b) {
  // `all(target_family = "wasm", any(«the Wasm rows but WASI»))`.
  attribute(b, [&] {
    b.ident("cfg");
    b.group(Delimiter::Parenthesis, [&] {
      b.ident("all");
      b.group(Delimiter::Parenthesis, [&] {
        b.ident("target_family");
        b.punct('=');
        b.literal("\"wasm\"");
        b.punct(',');
        b.ident("any");
        b.group(Delimiter::Parenthesis, [&] {
          bool first = true;
          for (const Target& target : kTargets) {
            if (target.family != TargetFamily::Wasm || target.cfg == "\"wasi\"") continue;
            if (!first) b.punct(',');
            first = false;
            b.ident("target_os");
            b.punct('=');
            b.literal(target.cfg);
          }
        });
      });
    });
  });
  b.ident("compile_error");
  b.punct('!');
  b.group(Delimiter::Parenthesis, [&] {
    b.literal(
        "\"#[zarn] is not supported on WebAssembly without WASI: the module has no process "
        "exit to run exit functions at\"");
  });
  b.punct(';');
}

}  // namespace welm
