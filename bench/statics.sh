#!/usr/bin/env bash
# Compile cost of 2,000 statics of eight kinds, each read once, as a plain
# static, a `std::sync::LazyLock` and a `#[welm]` static: a debug build of
# one crate per form from clean, timed as CPU seconds (user + system, the
# least of $RUNS runs), which a busy machine disturbs less than wall time.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=${WELM_BENCH_DIR:-$root/target/bench-statics}
runs=${RUNS:-3}
mkdir -p "$work"
python3 - "$work" "$root" <<'PY'
import os, sys
work, root = sys.argv[1], sys.argv[2]
kinds = [("u32", "5", "5"), ("Vec<u32>", "vec![1, 2]", "Vec::new()"),
         ("String", "String::from(\"x\")", "String::new()"), ("&'static str", "\"s\"", "\"s\""),
         ("[u8; 16]", "[1; 16]", "[1; 16]"), ("(u8, u16)", "(1, 2)", "(1, 2)"),
         ("Option<Box<u8>>", "Some(Box::new(3))", "None"), ("usize", "7", "7")]
forms = {
    "plain": lambda i, t, e, c: f"pub static S{i}: {t} = {c};",
    "lazylock": lambda i, t, e, c: f"pub static S{i}: std::sync::LazyLock<{t}> = std::sync::LazyLock::new(|| {e});",
    "welm": lambda i, t, e, c: f"#[welm::welm] pub static S{i}: {t} = {e};",
}
for form, line in forms.items():
    d = os.path.join(work, form)
    os.makedirs(os.path.join(d, "src"), exist_ok=True)
    dep = f'welm = {{ path = "{root}" }}\n' if form == "welm" else ""
    open(os.path.join(d, "Cargo.toml"), "w").write(
        f'[package]\nname = "statics_{form}"\nversion = "0.0.0"\nedition = "2021"\n[dependencies]\n{dep}[workspace]\n')
    items = [line(i, *kinds[i % 8]) for i in range(2000)]
    deref = "" if form == "plain" else "*"
    reads = "".join(f"    std::hint::black_box(&{deref}S{i});\n" for i in range(2000))
    open(os.path.join(d, "src", "main.rs"), "w").write("\n".join(items) + "\nfn main() {\n" + reads + "}\n")
PY
for form in plain lazylock welm; do
  (cd "$work/$form" && cargo build -q 2>/dev/null)  # dependencies once
  best=""
  for _ in $(seq "$runs"); do
    touch "$work/$form/src/main.rs"
    /usr/bin/time -f "%U %S" -o "$work/time" cargo build -q --manifest-path "$work/$form/Cargo.toml"
    t=$(awk '{print $1 + $2}' "$work/time")
    best=$(awk -v a="${best:-$t}" -v b="$t" 'BEGIN { print (b < a) ? b : a }')
  done
  echo "$form: $best CPU-s"
done
