// Benchmarks of the core, with Google Benchmark.
//
// Every item is lexed once, outside the timed loop; the loop times only what
// one macro call costs: `expand` on a token stream (with a fresh text arena
// per call, as the C API makes one), or the whole C API round trip
// (`welm_expand_with_arguments` + `welm_output_free`) on prebuilt records, as the crate
// calls it. The large-body benchmarks report bytes of item source per second
// and fit the time against the size (the fit should be O(N)); the lexer
// benchmarks report the lexer's own throughput.
//
// Build and run: bench/run-core.sh (Release, -O2).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "boundary/c_api.h"
#include "driver/expand.h"
#include "text/lexer.h"
#include "tokens/token.h"

namespace {

constexpr std::string_view kFunction = "#[inline] fn boot() { println!(\"hi\"); let x = 1 + 2; }";
constexpr std::string_view kStatic = "pub static TABLE: Vec<u32> = build_table();";
constexpr std::string_view kZarnFunction = "fn shutdown() { println!(\"bye\"); let x = 1 + 2; }";

[[noreturn]] void die(const char* what, std::string_view detail) {
  std::fprintf(stderr, "core_bench: %s: %.*s\n", what, static_cast<int>(detail.size()),
               detail.data());
  std::exit(1);
}

// An item lexed once. The arena owns the texts the lexer made (doc
// comments); the other texts point into `source`.
struct Lexed {
  std::string source;
  welm::Arena arena;
  welm::TokenStream tokens;

  explicit Lexed(std::string text) : source(std::move(text)) {
    auto result = welm::lex(source, arena);
    if (auto* error = error_of(result)) {
      die("the benchmark item does not lex", error->message);
    }
    tokens = std::move(result.value());
  }
};

// The same item as the C records the Rust glue builds.
struct Records {
  std::vector<welm_token> tokens;
  std::string text;

  explicit Records(const welm::TokenStream& stream) {
    tokens.reserve(stream.size());
    for (const welm::Token& t : stream) {
      welm_token r{};
      r.kind = static_cast<std::uint8_t>(t.kind);
      r.delimiter = static_cast<std::uint8_t>(t.delimiter);
      r.spacing = static_cast<std::uint8_t>(t.spacing);
      r.flags = t.is_raw ? WELM_FLAG_RAW : 0;
      r.end = t.kind == welm::TokenKind::Group ? t.end : 0;
      r.text_offset = static_cast<std::uint32_t>(text.size());
      r.text_len = static_cast<std::uint32_t>(t.text.size());
      text += t.text;
      tokens.push_back(r);
    }
  }
};

// A function item whose body holds at least `bytes` bytes of varied
// statements: literals, calls, macro calls, nested blocks and closures.
std::string large_function(std::size_t bytes) {
  std::string s = "#[inline(never)] fn big() {\n";
  s.reserve(bytes + 256);
  for (std::size_t i = 0; s.size() < bytes; ++i) {
    std::string n = std::to_string(i);
    switch (i % 5) {
      case 0:
        s += "    let v" + n + " = compute(" + n + ", \"text " + n +
             "\") + [1, 2, 3][0] * (4 - x);\n";
        break;
      case 1:
        s += "    if v" + n + " > 0x" + n + "_u32 { total += v" + n +
             " as u64; } else { total -= 1; }\n";
        break;
      case 2:
        s += "    println!(\"{} {:?}\", v" + n + ", &items[..]);\n";
        break;
      case 3:
        s += "    let c" + n +
             " = |a: &str, b: f64| -> Option<String> { Some(format!(\"{a}{b}\")) };\n";
        break;
      default:
        s += "    match k" + n + " { Some(ref y) if *y == 'c' => {}, _ => unreachable!(), }\n";
        break;
    }
  }
  s += "}\n";
  return s;
}

void check(const welm::Expansion& e) {
  if (e.status != welm::ExpandStatus::Expanded) {
    die("the benchmark item does not expand", e.message);
  }
}

void run_expand(benchmark::State& state, welm::MacroName macro, const Lexed& item) {
  {
    welm::Arena arena;
    welm::MacroCall call{item.tokens, arena, welm::Options{}};
    check(welm::expand(macro, call));
  }
  for (auto _ : state) {
    welm::Arena arena;
    welm::MacroCall call{item.tokens, arena, welm::Options{}};
    welm::Expansion e = welm::expand(macro, call);
    benchmark::DoNotOptimize(e.tokens.data());
    benchmark::ClobberMemory();
  }
}

void run_c_api(benchmark::State& state, std::uint32_t macro, const Records& records) {
  {
    welm_output out;
    welm_expand_with_arguments(macro, 0, records.tokens.data(), records.tokens.size(),
                               records.tokens.size(), records.text.data(), records.text.size(),
                               &out);
    if (out.status != WELM_EXPANDED) {
      die("the benchmark item does not expand", std::string_view(out.text, out.text_len));
    }
    welm_output_free(&out);
  }
  for (auto _ : state) {
    welm_output out;
    welm_expand_with_arguments(macro, 0, records.tokens.data(), records.tokens.size(),
                               records.tokens.size(), records.text.data(), records.text.size(),
                               &out);
    benchmark::DoNotOptimize(out.tokens);
    welm_output_free(&out);
    benchmark::ClobberMemory();
  }
}

// Items are built on first use, so filtering benchmarks with
// --benchmark_filter does not pay for the large ones.
const Lexed& function_item() {
  static const Lexed item{std::string(kFunction)};
  return item;
}
const Lexed& static_item() {
  static const Lexed item{std::string(kStatic)};
  return item;
}
const Lexed& zarn_item() {
  static const Lexed item{std::string(kZarnFunction)};
  return item;
}

const Lexed& large_item(std::size_t bytes) {
  // One cache per size; the benchmark sizes are few.
  static std::vector<std::pair<std::size_t, const Lexed*>> cache;
  for (auto& [size, item] : cache) {
    if (size == bytes) return *item;
  }
  const Lexed* item = new Lexed(large_function(bytes));
  cache.emplace_back(bytes, item);
  return *item;
}

void BM_ExpandWelmFunction(benchmark::State& state) {
  run_expand(state, welm::MacroName::Welm, function_item());
}
BENCHMARK(BM_ExpandWelmFunction);

void BM_ExpandWelmStatic(benchmark::State& state) {
  run_expand(state, welm::MacroName::Welm, static_item());
}
BENCHMARK(BM_ExpandWelmStatic);

void BM_ExpandZarnFunction(benchmark::State& state) {
  run_expand(state, welm::MacroName::Zarn, zarn_item());
}
BENCHMARK(BM_ExpandZarnFunction);

void BM_CApiWelmFunction(benchmark::State& state) {
  static const Records records{function_item().tokens};
  run_c_api(state, WELM_MACRO_WELM, records);
}
BENCHMARK(BM_CApiWelmFunction);

void BM_CApiWelmStatic(benchmark::State& state) {
  static const Records records{static_item().tokens};
  run_c_api(state, WELM_MACRO_WELM, records);
}
BENCHMARK(BM_CApiWelmStatic);

void BM_CApiZarnFunction(benchmark::State& state) {
  static const Records records{zarn_item().tokens};
  run_c_api(state, WELM_MACRO_ZARN, records);
}
BENCHMARK(BM_CApiZarnFunction);

constexpr std::int64_t kMiB = 1 << 20;

void large_args(benchmark::internal::Benchmark* b) {
  b->Arg(1 * kMiB)->Arg(4 * kMiB)->Arg(10 * kMiB);
  b->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
}

void BM_ExpandLargeBody(benchmark::State& state) {
  const Lexed& item = large_item(static_cast<std::size_t>(state.range(0)));
  run_expand(state, welm::MacroName::Welm, item);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(item.source.size()));
  state.SetComplexityN(static_cast<std::int64_t>(item.source.size()));
  state.counters["tokens"] = static_cast<double>(item.tokens.size());
}
BENCHMARK(BM_ExpandLargeBody)->Apply(large_args);

void BM_CApiLargeBody(benchmark::State& state) {
  const Lexed& item = large_item(static_cast<std::size_t>(state.range(0)));
  const Records records{item.tokens};
  run_c_api(state, WELM_MACRO_WELM, records);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(item.source.size()));
  state.SetComplexityN(static_cast<std::int64_t>(item.source.size()));
}
BENCHMARK(BM_CApiLargeBody)->Apply(large_args);

void BM_ZarnLargeBody(benchmark::State& state) {
  const Lexed& item = large_item(static_cast<std::size_t>(state.range(0)));
  run_expand(state, welm::MacroName::Zarn, item);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(item.source.size()));
  state.SetComplexityN(static_cast<std::int64_t>(item.source.size()));
}
BENCHMARK(BM_ZarnLargeBody)->Apply(large_args);

void BM_LexFunction(benchmark::State& state) {
  const std::string source(kFunction);
  for (auto _ : state) {
    welm::Arena arena;
    auto result = welm::lex(source, arena);
    benchmark::DoNotOptimize(result);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(source.size()));
}
BENCHMARK(BM_LexFunction);

void BM_LexLargeBody(benchmark::State& state) {
  const std::string& source = large_item(static_cast<std::size_t>(state.range(0))).source;
  for (auto _ : state) {
    welm::Arena arena;
    auto result = welm::lex(source, arena);
    benchmark::DoNotOptimize(result);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(source.size()));
  state.SetComplexityN(static_cast<std::int64_t>(source.size()));
}
BENCHMARK(BM_LexLargeBody)->Apply(large_args);

}  // namespace

BENCHMARK_MAIN();
