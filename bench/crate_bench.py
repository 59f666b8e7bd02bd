#!/usr/bin/env python3
"""Compile-time benchmarks of welm through cargo (python3 standard library only).

Two measurements, both printed as tables:

crates
    Generates three user crates with the same items and builds each one
    (debug) several times from clean, in one session, interleaved:

      macro     2,000 #[welm] functions, 2,000 #[welm] statics and 2,000
                #[zarn] functions, using the repo's welm by path;
      floor     the same crate with every expansion written out by hand: the
                text `welm-expand` prints for each item;
      identity  the same items under an attribute macro crate (also
                generated, zero dependencies) that returns every item
                untouched.

    Dependencies are built once beforehand; each timed build follows a
    `cargo clean -p CRATE`, so only the user crate is compiled. Reports the
    median wall time, CPU time and peak RSS (the largest process of the
    build, from wait4's rusage) and the ratios to the floor.

welm
    A clean `cargo build` of the welm crate alone, from a copy of the crate,
    with the system C++ compiler and with CXX=clang++, then with variants of
    build.rs (optimization level; one unity translation unit instead of one
    process per file), each written into its own copy, never into the repo.

peer
    Clean builds of the welm crate and of bench/peer, a syn + quote
    attribute macro that writes the same expansion for a function, in turn;
    the median of the pairs' ratios. The peer's crates come from Debian's
    librust-syn-dev, librust-quote-dev and librust-proc-macro2-dev
    (bench/peer/.cargo/config.toml). `--cpus 0,1` builds both on two CPUs.

clean
    The clean-build table: fresh `cargo build`s (debug, new target
    directory) of a bare proc-macro crate (two attribute macros that return
    their input: the floor of any proc macro), of the welm crate and of
    bench/peer, interleaved, on all CPUs and on two (CPUs 0 and 1); the
    median of each and its ratio to the bare crate, then where welm's time
    goes (one `cargo build --timings` per CPU set, and the core's
    translation units as the build script split them).

Usage: bench/run-crates.sh [--runs N] [--only crates|welm|peer|clean] [--cpus LIST] [--workdir DIR]
"""

import argparse
import concurrent.futures
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

CRATES = ["bench_macro", "bench_floor", "bench_identity"]


# --------------------------------------------------------------------------
# Running and measuring commands


class Run:
    def __init__(self, wall, cpu, maxrss_kib, stderr):
        self.wall = wall
        self.cpu = cpu
        self.maxrss_kib = maxrss_kib
        self.stderr = stderr


def measured(cmd, cwd, env=None, cpus=None):
    """Runs `cmd` (on the processors `cpus` when given); returns its wall
    time, the CPU time of it and all its descendants, and the peak RSS of the
    largest of those processes."""
    pin = None if cpus is None else (lambda: os.sched_setaffinity(0, cpus))
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err_file:
        start = time.perf_counter()
        proc = subprocess.Popen(cmd, cwd=cwd, env=env, stdout=out, stderr=err_file,
                                preexec_fn=pin)
        # The reaping must be ours (wait4) to get the rusage of this one
        # process tree.
        _, status, usage = os.wait4(proc.pid, 0)
        wall = time.perf_counter() - start
        proc.returncode = os.waitstatus_to_exitcode(status)
        err_file.seek(0)
        err = err_file.read()
    if proc.returncode != 0:
        sys.stderr.write(err.decode(errors="replace"))
        sys.exit(f"crate_bench: `{' '.join(cmd)}` failed in {cwd}")
    # On Linux the rusage of a reaped child covers its reaped descendants;
    # ru_maxrss is then the largest RSS among them, in KiB.
    return Run(wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss,
               err.decode(errors="replace"))


def run(cmd, cwd, env=None, stdin=None):
    r = subprocess.run(cmd, cwd=cwd, env=env, input=stdin, capture_output=True)
    if r.returncode != 0:
        sys.stderr.write(r.stderr.decode(errors="replace"))
        sys.exit(f"crate_bench: `{' '.join(cmd)}` failed in {cwd}")
    return r.stdout.decode()


def cargo_env(**extra):
    env = dict(os.environ)
    env["CARGO_TERM_COLOR"] = "never"
    env.pop("RUSTFLAGS", None)
    env.pop("CARGO_TARGET_DIR", None)
    env.update(extra)
    return env


def warnings_in(stderr):
    return len(re.findall(r"^warning: ", stderr, re.M)) - len(
        re.findall(r"^warning: .* generated \d+ warnings?", stderr, re.M))


# --------------------------------------------------------------------------
# The items of the user crates

# Varied small function bodies; `{k}` is a number unique to the item.
BODIES = [
    "HITS.fetch_add({k}, Ordering::Relaxed);",
    "let x = {k}u64 * 3 + 1; HITS.fetch_add(x, Ordering::Relaxed);",
    "for i in 0..{m} {{ HITS.fetch_add(i, Ordering::Relaxed); }}",
    "let v: Vec<u64> = (0..{m}).collect(); HITS.fetch_add(v.len() as u64, Ordering::Relaxed);",
    "match HITS.load(Ordering::Relaxed) % 3 {{ 0 => {{ HITS.fetch_add(1, Ordering::Relaxed); }} _ => {{}} }}",
    "let s = format!(\"item {k} {{}}\", HITS.load(Ordering::Relaxed)); HITS.fetch_add(s.len() as u64, Ordering::Relaxed);",
]

# Outer attributes some functions carry besides the macro's.
FN_ATTRS = ["", "#[inline]\n", "", "#[cold]\n", "/// Runs at load time.\n", ""]

# Statics: (visibility, type, initializer, an expression that reads the value
# through auto-deref, giving a u64). Initializers are constant expressions so
# that the identity crate, whose statics stay plain statics, compiles too.
STATICS = [
    ("", "u32", "{k} + 1", "{n}.count_ones() as u64"),
    ("pub ", "u64", "{k} * 2", "{n}.count_ones() as u64"),
    ("", "&'static str", "\"name {k}\"", "{n}.len() as u64"),
    ("pub(crate) ", "[u8; 4]", "[1, 2, 3, {b}]", "{n}.len() as u64"),
    ("", "Option<u64>", "Some({k})", "{n}.is_some() as u64"),
    ("pub ", "(u32, bool)", "({k}, true)", "{n}.0 as u64"),
    ("", "Vec<u32>", "Vec::new()", "{n}.len() as u64"),
    ("", "String", "String::new()", "{n}.len() as u64"),
]


class Item:
    def __init__(self, macro, zarn, text, touch):
        self.macro = macro  # "welm" or "zarn"
        self.zarn = zarn
        self.text = text    # the item without the macro attribute
        self.touch = touch  # a statement of the module's `touch` function


def module_items(index, per_module):
    items = []
    for j in range(per_module):
        k = index * per_module + j
        body = BODIES[k % len(BODIES)].format(k=k, m=k % 7 + 2)
        name = f"boot_{j}"
        text = f"{FN_ATTRS[k % len(FN_ATTRS)]}fn {name}() {{ {body} }}\n"
        items.append(Item("welm", False, text, f"{name}();"))
    for j in range(per_module):
        k = index * per_module + j
        vis, ty, init, read = STATICS[k % len(STATICS)]
        name = f"VALUE_{j}"
        text = f"{vis}static {name}: {ty} = {init.format(k=k, b=k % 256)};\n"
        items.append(Item("welm", False, text, f"t += {read.format(n=name)};"))
    for j in range(per_module):
        k = index * per_module + j
        body = BODIES[(k + 3) % len(BODIES)].format(k=k, m=k % 5 + 2)
        name = f"stop_{j}"
        text = f"{FN_ATTRS[(k + 1) % len(FN_ATTRS)]}fn {name}() {{ {body} }}\n"
        items.append(Item("zarn", True, text, f"{name}();"))
    return items


# The same in all three crates. The lints allowed here are those the written
# out expansions trip (the compiler does not report them inside the output
# of a macro from another crate): without them the floor would spend its
# time printing thousands of warnings.
MODULE_HEADER = """\
#![allow(dead_code, missing_abi, redundant_semicolons, non_snake_case)]
#![allow(non_upper_case_globals, static_mut_refs)]
use std::sync::atomic::{{AtomicU64, Ordering}};
{use_line}
static HITS: AtomicU64 = AtomicU64::new(0);

"""


def module_text(items, use_line, expansion=None):
    out = [MODULE_HEADER.format(use_line=use_line)]
    for item in items:
        if expansion is None:
            out.append(f"#[{item.macro}]\n{item.text}\n")
        else:
            out.append(expansion[item.text, item.zarn] + "\n")
    out.append("pub fn touch() -> u64 {\n    let mut t = 0u64;\n")
    for item in items:
        out.append(f"    {item.touch}\n")
    out.append("    t.wrapping_add(HITS.load(Ordering::Relaxed))\n}\n")
    return "".join(out)


def main_text(modules):
    out = []
    for i in range(modules):
        out.append(f"mod m{i:03};\n")
    out.append("\nfn main() {\n    let mut t = 0u64;\n")
    for i in range(modules):
        out.append(f"    t = t.wrapping_add(m{i:03}::touch());\n")
    out.append("    println!(\"{t}\");\n}\n")
    return "".join(out)


IDENTITY_LIB = """\
//! Attribute macros that return the item untouched: the cost of calling a
//! proc macro at all, for comparison.
extern crate proc_macro;
use proc_macro::TokenStream;

#[proc_macro_attribute]
pub fn welm(_attr: TokenStream, item: TokenStream) -> TokenStream {
    item
}

#[proc_macro_attribute]
pub fn zarn(_attr: TokenStream, item: TokenStream) -> TokenStream {
    item
}
"""


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    # Leave unchanged files alone so cargo's fingerprints stay valid.
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def manifest(name, deps="", proc_macro=False):
    text = f'[package]\nname = "{name}"\nversion = "0.1.0"\nedition = "2021"\npublish = false\n'
    if proc_macro:
        text += "\n[lib]\nproc-macro = true\n"
    text += f"\n[dependencies]\n{deps}"
    return text


def welm_expand_tool(args):
    if args.welm_expand:
        return os.path.abspath(args.welm_expand)
    build = os.path.join(REPO, os.environ.get("WELM_BUILD_DIR", "build-core"))
    if not os.path.exists(os.path.join(build, "build.ninja")):
        run(["cmake", "-S", ".", "-B", build, "-G", "Ninja"], REPO)
    run(["cmake", "--build", build, "--target", "welm-expand"], REPO)
    return os.path.join(build, "welm-expand")


def expand_all(tool, items):
    """The expansion of every item, as `welm-expand` prints it."""
    def one(item):
        cmd = [tool, "--zarn"] if item.zarn else [tool]
        return (item.text, item.zarn), run(cmd, REPO, stdin=item.text.encode())

    jobs = {(i.text, i.zarn): i for i in items}
    with concurrent.futures.ThreadPoolExecutor(os.cpu_count() or 4) as pool:
        return dict(pool.map(one, jobs.values()))


def generate(root, args):
    per_module = args.items // args.modules
    modules = [module_items(i, per_module) for i in range(args.modules)]
    tool = welm_expand_tool(args)
    t = time.perf_counter()
    expansion = expand_all(tool, [item for m in modules for item in m])
    print(f"floor: {len(expansion)} expansions from {tool} "
          f"in {time.perf_counter() - t:.1f} s")

    write(os.path.join(root, "Cargo.toml"),
          '[workspace]\nresolver = "2"\nmembers = ["bench_macro", "bench_floor", '
          '"bench_identity", "identity_attr"]\n')
    welm_dependency = f'welm = {{ path = "{args.welm_path}" }}\n'
    write(os.path.join(root, "identity_attr", "Cargo.toml"),
          manifest("identity_attr", proc_macro=True))
    write(os.path.join(root, "identity_attr", "src", "lib.rs"), IDENTITY_LIB)
    variants = {
        "bench_macro": (welm_dependency, "use welm::{welm, zarn};", None),
        "bench_floor": ("", "", expansion),
        "bench_identity": ('identity_attr = { path = "../identity_attr" }\n',
                           "use identity_attr::{welm, zarn};", None),
    }
    for name, (deps, use_line, exp) in variants.items():
        write(os.path.join(root, name, "Cargo.toml"), manifest(name, deps))
        write(os.path.join(root, name, "src", "main.rs"), main_text(args.modules))
        for i, items in enumerate(modules):
            write(os.path.join(root, name, "src", f"m{i:03}.rs"),
                  module_text(items, use_line, exp))
    sizes = {n: sum(os.path.getsize(os.path.join(root, n, "src", f))
                    for f in os.listdir(os.path.join(root, n, "src")))
             for n in CRATES}
    return per_module * args.modules, sizes


def bench_crates(args):
    root = os.path.join(args.workdir, "crates")
    if args.snapshot:
        # A copy taken now, so that edits to the repo during the run do not
        # rebuild welm in the middle of the timed builds.
        snapshot = os.path.join(args.workdir, "welm-snapshot")
        copy_crate(snapshot, source=args.welm_path)
        args.welm_path = snapshot
    per_kind, sizes = generate(root, args)
    env = cargo_env()
    print(f"building dependencies and a warm-up build of each crate in {root}")
    # Package by package, as the timed builds are: a workspace-wide build
    # resolves the identity_attr member differently and would be redone.
    for name in CRATES:
        run(["cargo", "build", "-p", name], root, env)
    outputs = {}
    for name in ["bench_macro", "bench_floor"]:
        outputs[name] = run([os.path.join(root, "target", "debug", name)], root).strip()
    if outputs["bench_macro"] != outputs["bench_floor"]:
        print(f"WARNING: the macro and floor binaries disagree: {outputs}")
    else:
        print(f"macro and floor binaries print the same value ({outputs['bench_macro']})")

    check_idle("the timed builds")
    results = {n: [] for n in CRATES}
    warnings = {}
    for rep in range(args.runs):
        # Rotate the order so no crate always runs first or last.
        order = CRATES[rep % 3:] + CRATES[:rep % 3]
        for name in order:
            run(["cargo", "clean", "-p", name], root, env)
            r = measured(["cargo", "build", "-p", name], root, env)
            if f"Compiling {name}" not in r.stderr:
                sys.exit(f"crate_bench: {name} was not rebuilt:\n{r.stderr}")
            if len(re.findall(r"^\s+Compiling ", r.stderr, re.M)) != 1:
                sys.exit(f"crate_bench: more than {name} was rebuilt:\n{r.stderr}")
            warnings[name] = warnings_in(r.stderr)
            results[name].append(r)
            print(f"  run {rep + 1}/{args.runs} {name:15} {r.wall:7.3f} s wall "
                  f"{r.cpu:7.3f} s cpu {r.maxrss_kib / 1024:8.1f} MiB", flush=True)

    print(f"load average after: {loadavg()}")
    med = {n: (statistics.median(r.wall for r in results[n]),
               statistics.median(r.cpu for r in results[n]),
               statistics.median(r.maxrss_kib for r in results[n]) / 1024)
           for n in CRATES}
    total = 3 * per_kind
    print()
    print(f"User crates, debug build of the crate alone, median of {args.runs} "
          f"({per_kind} #[welm] fns + {per_kind} #[welm] statics + "
          f"{per_kind} #[zarn] fns = {total} items)")
    print(f"{'crate':10} {'source KiB':>10} {'wall s':>8} {'min-max s':>13} "
          f"{'cpu s':>7} {'peak RSS MiB':>12} {'wall/floor':>10} "
          f"{'cpu/floor':>9} {'RSS/floor':>9} {'warnings':>8}")
    floor = med["bench_floor"]
    for n in CRATES:
        w, c, m = med[n]
        walls = [r.wall for r in results[n]]
        print(f"{n[6:]:10} {sizes[n] / 1024:10.0f} {w:8.3f} "
              f"{min(walls):6.3f}-{max(walls):6.3f} {c:7.3f} {m:12.1f} "
              f"{w / floor[0]:10.3f} {c / floor[1]:9.3f} {m / floor[2]:9.3f} "
              f"{warnings[n]:8}")
    for n in ["bench_macro", "bench_identity"]:
        extra = (med[n][0] - floor[0]) / total * 1e6
        print(f"per item, {n[6:]} minus floor: {extra:+.1f} µs wall "
              f"({(med[n][1] - floor[1]) / total * 1e6:+.1f} µs cpu)")


# --------------------------------------------------------------------------
# The welm crate alone

WELM_FILES = ["Cargo.toml", "build", "README.md", "src", "core"]


def copy_crate(dest, build_rs=None, source=REPO, flags=None):
    if os.path.exists(dest):
        shutil.rmtree(dest)
    os.makedirs(dest)
    for name in WELM_FILES:
        src = os.path.join(source, name)
        if os.path.isdir(src):
            shutil.copytree(src, os.path.join(dest, name),
                            ignore=shutil.ignore_patterns("testdata", "*_test.cpp"))
        elif os.path.exists(src):
            shutil.copy2(src, os.path.join(dest, name))
    if build_rs is not None:
        write(os.path.join(dest, "build", "main.rs"), build_rs)
    if flags is not None:
        write(os.path.join(dest, "core", "build_flags.txt"), flags)


def shipped_opt():
    """The optimization level core/build_flags.txt gives GCC and Clang."""
    with open(os.path.join(REPO, "core", "build_flags.txt"), encoding="utf-8") as f:
        m = re.search(r"^gnu .*?(-O\w*)", f.read(), re.M)
    return m.group(1) if m else None


def flags_variant(opt):
    """core/build_flags.txt with another optimization level for GCC and
    Clang; None when its `gnu` line has no -O flag."""
    with open(os.path.join(REPO, "core", "build_flags.txt"), encoding="utf-8") as f:
        text = f.read()
    current = shipped_opt()
    if current is None:
        return None
    return re.sub(r"^(gnu .*?)" + re.escape(current), lambda m: m.group(1) + opt, text, count=1, flags=re.M)


def build_rs_variant(opt=None, unity=False, chunks=1):
    """The repo's build/main.rs with another optimization level and/or the
    sources compiled as `chunks` unity translation units (balanced by source
    size); None when its text lacks the places this edits."""
    with open(os.path.join(REPO, "build", "main.rs"), encoding="utf-8") as f:
        text = f.read()
    if opt is not None:
        if text.count('"-O1"') != 1:
            return None
        text = text.replace('"-O1"', f'"{opt}"')
    if unity:
        anchor = "    sources.sort();\n"
        if text.count(anchor) != 1:
            return None
        text = text.replace(anchor, anchor + (
            f"    let chunks = {chunks}usize;\n"
            "    let mut sized: Vec<(u64, PathBuf)> = sources.iter()\n"
            "        .map(|s| (fs::metadata(s).map(|m| m.len()).unwrap_or(0), s.clone()))\n"
            "        .collect();\n"
            "    sized.sort_by(|a, b| b.0.cmp(&a.0));\n"
            "    let mut bins: Vec<(u64, String)> = vec![(0, String::new()); chunks];\n"
            "    for (size, s) in sized {\n"
            "        let bin = bins.iter_mut().min_by_key(|b| b.0).unwrap();\n"
            "        bin.0 += size;\n"
            "        bin.1.push_str(&format!(\"#include \\\"{}\\\"\\n\", s.display()));\n"
            "    }\n"
            "    let mut sources = Vec::new();\n"
            "    for (i, (_, text)) in bins.into_iter().enumerate() {\n"
            "        if text.is_empty() { continue; }\n"
            "        let unity = out_dir.join(format!(\"welm_unity_{i}.cpp\"));\n"
            "        fs::write(&unity, text).unwrap();\n"
            "        sources.push(unity);\n"
            "    }\n"))
    return text


def bench_welm(args):
    root = os.path.join(args.workdir, "welm-alone")
    compilers = [("c++", None), ("clang++", "clang++")]
    # (label, build.rs, core/build_flags.txt), None for the repo's own.
    variants = [(f"build.rs as is ({shipped_opt()}, units sized to the jobs granted)", None, None)]
    for opt in [o for o in ["-O0", "-Og", "-O1", "-O2"] if o != shipped_opt()]:
        flags = flags_variant(opt)
        variants.append((f"{opt}, otherwise as is", "" if flags else None, flags))
    for opt in ["-O0", "-O1", "-O2"]:
        variants.append((f"{opt}, one unity TU", build_rs_variant(opt=opt, unity=True), None))
    for chunks in [2, 4]:
        variants.append((f"-O1, {chunks} unity TUs balanced by size",
                         build_rs_variant(unity=True, chunks=chunks), None))
    check_idle("the welm builds")
    rows = []
    breakdown = []
    for vi, (label, text, flags) in enumerate(variants):
        if vi > 0 and text is None:
            print(f"skipped (build.rs changed shape): {label}")
            continue
        dest = os.path.join(root, f"v{vi}")
        copy_crate(dest, text or None, flags=flags)
        for cname, cxx in compilers:
            env = cargo_env(CARGO_TARGET_DIR=os.path.join(dest, "target"))
            env.pop("CXX", None)
            if cxx:
                env["CXX"] = cxx
            runs = []
            # One untimed build first: warms the page cache and checks that
            # the variant builds at all.
            for i in range(args.runs + 1):
                shutil.rmtree(os.path.join(dest, "target"), ignore_errors=True)
                r = measured(["cargo", "build"], dest, env)
                if i > 0:
                    runs.append(r)
            walls = sorted(r.wall for r in runs)
            row = (label, cname, statistics.median(walls), walls[0], walls[-1],
                   statistics.median(r.cpu for r in runs),
                   statistics.median(r.maxrss_kib for r in runs) / 1024)
            rows.append(row)
            if vi == 0:
                breakdown.append((cname, timings_breakdown(dest, env)))
            print(f"  {label:45} {cname:8} {row[2]:6.3f} s wall (min {row[3]:.3f}, "
                  f"max {row[4]:.3f}) {row[5]:6.3f} s cpu", flush=True)
    print(f"load average after: {loadavg()}")
    print()
    print(f"Clean `cargo build` of the welm crate alone (debug), median of {args.runs}")
    print(f"{'build.rs':45} {'CXX':8} {'wall s':>7} {'min-max s':>13} {'cpu s':>7} {'peak RSS MiB':>12}")
    for label, cname, w, lo, hi, c, m in rows:
        print(f"{label:45} {cname:8} {w:7.3f} {lo:6.3f}-{hi:6.3f} {c:7.3f} {m:12.1f}")
    print("where the time goes (build.rs as is, one cargo --timings build):")
    for cname, text in breakdown:
        print(f"  {cname:8} {text}")


# --------------------------------------------------------------------------
# The welm crate against a syn-based crate doing the same job

PEER = os.path.join(REPO, "bench", "peer")
DEBIAN_CRATES = "/usr/share/cargo/registry"


def bench_peer(args):
    """Clean builds of the welm crate and of bench/peer (an attribute macro
    on syn and quote that writes the same expansion for a function), in
    turn, each into a new target directory; the ratio is taken pair by
    pair."""
    if not os.path.isdir(DEBIAN_CRATES) or not any(
            n.startswith("syn-") for n in os.listdir(DEBIAN_CRATES)):
        sys.exit("crate_bench: no syn in " + DEBIAN_CRATES + "; apt-get install "
                 "librust-syn-dev librust-quote-dev librust-proc-macro2-dev")
    root = os.path.join(args.workdir, "peer")
    welm = os.path.join(root, "welm")
    peer = os.path.join(root, "peer")
    copy_crate(welm)
    if os.path.exists(peer):
        shutil.rmtree(peer)
    shutil.copytree(PEER, peer, ignore=shutil.ignore_patterns("target", "Cargo.lock"))
    cpus = None
    if args.cpus:
        cpus = {int(c) for c in args.cpus.split(",")}
    where = f"on CPUs {args.cpus}" if cpus else f"on all {os.cpu_count()} CPUs"
    check_idle("the clean builds")
    runs = {"welm": [], "peer": []}
    for i in range(args.runs + 1):
        for name, dest in (("welm", welm), ("peer", peer)):
            target = os.path.join(dest, "target")
            shutil.rmtree(target, ignore_errors=True)
            r = measured(["cargo", "build"], dest, cargo_env(CARGO_TARGET_DIR=target), cpus)
            # The first pair warms the page cache and is not counted.
            if i > 0:
                runs[name].append(r)
        if i > 0:
            w, p = runs["welm"][-1], runs["peer"][-1]
            print(f"  pair {i}/{args.runs}: welm {w.wall:6.3f} s, peer {p.wall:6.3f} s, "
                  f"ratio {w.wall / p.wall:.3f}", flush=True)
    print(f"load average after: {loadavg()}")
    ratios = sorted(w.wall / p.wall for w, p in zip(runs["welm"], runs["peer"]))
    cpu_ratios = sorted(w.cpu / p.cpu for w, p in zip(runs["welm"], runs["peer"]))
    print()
    print(f"Clean `cargo build` (debug) {where}, {args.runs} pairs")
    print(f"{'crate':6} {'wall s':>7} {'min-max s':>13} {'cpu s':>7}")
    for name in ("welm", "peer"):
        walls = sorted(r.wall for r in runs[name])
        print(f"{name:6} {statistics.median(walls):7.3f} {walls[0]:6.3f}-{walls[-1]:6.3f} "
              f"{statistics.median(r.cpu for r in runs[name]):7.3f}")
    print(f"welm/peer wall, median of the pairs: {statistics.median(ratios):.3f} "
          f"(min {ratios[0]:.3f}, max {ratios[-1]:.3f}); "
          f"cpu {statistics.median(cpu_ratios):.3f}")


BARE_LIB = """\
//! Two attribute macros that return their input: the floor of the clean
//! build of any proc-macro crate.
extern crate proc_macro;
use proc_macro::TokenStream;

#[proc_macro_attribute]
pub fn welm(_attr: TokenStream, item: TokenStream) -> TokenStream {
    item
}

#[proc_macro_attribute]
pub fn zarn(_attr: TokenStream, item: TokenStream) -> TokenStream {
    item
}
"""


def bench_clean(args):
    """The clean-build table: bare proc macro, welm and the syn peer, each
    built fresh `args.runs` times on all CPUs and on CPUs 0,1, interleaved
    (the order rotates from one round to the next), after one untimed round
    that warms the page cache."""
    if not os.path.isdir(DEBIAN_CRATES) or not any(
            n.startswith("syn-") for n in os.listdir(DEBIAN_CRATES)):
        sys.exit("crate_bench: no syn in " + DEBIAN_CRATES + "; apt-get install "
                 "librust-syn-dev librust-quote-dev librust-proc-macro2-dev")
    root = os.path.join(args.workdir, "clean")
    crates = {"bare": os.path.join(root, "bare"), "welm": os.path.join(root, "welm"),
              "syn peer": os.path.join(root, "peer")}
    bare = crates["bare"]
    if os.path.exists(bare):
        shutil.rmtree(bare)
    write(os.path.join(bare, "Cargo.toml"),
          manifest("bare_attr", proc_macro=True).replace("\n[dependencies]\n", "\n[workspace]\n"))
    write(os.path.join(bare, "src", "lib.rs"), BARE_LIB)
    copy_crate(crates["welm"])
    if args.compare:
        # Another checkout of welm (an older commit, say), built in the same
        # rounds so that both see the same machine.
        crates["welm compared"] = os.path.join(root, "welm-compared")
        copy_crate(crates["welm compared"], source=os.path.abspath(args.compare))
    peer = crates["syn peer"]
    if os.path.exists(peer):
        shutil.rmtree(peer)
    shutil.copytree(PEER, peer, ignore=shutil.ignore_patterns("target", "Cargo.lock"))
    cpu_sets = [("all CPUs", None), ("2 CPUs", {0, 1})]
    if args.cpus:
        cpu_sets[1] = (f"CPUs {args.cpus}", {int(c) for c in args.cpus.split(",")})
    check_idle("the clean builds")
    walls = {(c, n): [] for c, _ in cpu_sets for n in crates}
    cpu_time = {(c, n): [] for c, _ in cpu_sets for n in crates}
    names = list(crates)
    for i in range(args.runs + 1):
        for label, cpus in cpu_sets:
            order = names[i % len(names):] + names[:i % len(names)]
            for name in order:
                dest = crates[name]
                target = os.path.join(dest, "target")
                shutil.rmtree(target, ignore_errors=True)
                r = measured(["cargo", "build"], dest, cargo_env(CARGO_TARGET_DIR=target), cpus)
                if i > 0:
                    walls[label, name].append(r.wall)
                    cpu_time[label, name].append(r.cpu)
            if i > 0:
                print(f"  round {i}/{args.runs} {label:9} " + ", ".join(
                    f"{n} {walls[label, n][-1]:.3f} s" for n in names), flush=True)
    print(f"load average after: {loadavg()}")
    steps = []
    for label, cpus in cpu_sets:
        dest = crates["welm"]
        text = timings_breakdown(dest, cargo_env(CARGO_TARGET_DIR=os.path.join(dest, "target")), cpus)
        steps.append((label, text, core_units(dest)))
    print()
    print(f"Clean `cargo build` (debug), median of {args.runs} fresh builds each: "
          f"wall seconds, the ratio to the bare proc macro, CPU seconds")
    print(f"{'':10}" + "".join(f"{n:>27}" for n in names))
    for label, _ in cpu_sets:
        row = f"{label:10}"
        floor = statistics.median(walls[label, "bare"])
        for name in names:
            w = statistics.median(walls[label, name])
            c = statistics.median(cpu_time[label, name])
            row += f"   {w:6.3f} s ({w / floor:4.1f}x) {c:5.2f} cpu"
        print(row)
    print("where welm's time goes (one more clean build with --timings each):")
    for label, text, units in steps:
        print(f"  {label:10} {text}")
        print(f"  {'':10} core units (sources, bytes): {units}")


def core_units(dest):
    """The translation units the build script wrote in its last build: how
    many sources each includes and their bytes."""
    build = os.path.join(dest, "target", "debug", "build")
    parts = []
    for d in sorted(os.listdir(build)):
        out = os.path.join(build, d, "out")
        if not os.path.isdir(out):
            continue
        for unit in sorted(f for f in os.listdir(out) if f.endswith(".cpp")):
            with open(os.path.join(out, unit), encoding="utf-8") as f:
                included = [line.split('"')[1] for line in f if line.startswith("#include")]
            size = sum(os.path.getsize(p) for p in included if os.path.exists(p))
            parts.append(f"{len(included)}/{size}")
    return " ".join(parts) or "none"


def loadavg():
    try:
        with open("/proc/loadavg") as f:
            return " ".join(f.read().split()[:3])
    except OSError:
        return "unknown"


def check_idle(what):
    load = loadavg()
    print(f"load average before {what}: {load}")
    try:
        if float(load.split()[0]) > (os.cpu_count() or 1) / 4:
            print("WARNING: the machine is busy; wall times will be noisy and too high")
    except ValueError:
        pass


def timings_breakdown(dest, env, cpus=None):
    """One more clean build with --timings: how long cargo spends compiling
    build.rs, running it (the C++ core) and compiling the crate."""
    shutil.rmtree(os.path.join(dest, "target"), ignore_errors=True)
    r = measured(["cargo", "build", "--timings"], dest, env, cpus)
    html = os.path.join(dest, "target", "cargo-timings", "cargo-timing.html")
    try:
        with open(html, encoding="utf-8") as f:
            m = re.search(r"const UNIT_DATA = (\[.*?\]);", f.read(), re.S)
        import json
        units = json.loads(m.group(1))
    except (OSError, AttributeError, ValueError):
        return f"{r.wall:.3f} s (no timing data)"
    parts = []
    for u in units:
        kind = {"todo": "compile", "run-custom-build": "run"}.get(u["mode"], u["mode"])
        target = u.get("target", "").strip() or "lib"
        parts.append(f"{target} {kind} {u['duration']:.2f} s")
    return f"{r.wall:.3f} s wall: " + ", ".join(parts)


def machine():
    model = "unknown CPU"
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    model = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    versions = []
    for cmd in (["rustc", "--version"], ["c++", "--version"], ["clang++", "--version"]):
        try:
            versions.append(subprocess.run(cmd, capture_output=True, text=True)
                            .stdout.splitlines()[0])
        except (OSError, IndexError):
            pass
    return f"{os.cpu_count()} CPUs, {model}; " + "; ".join(versions)


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--runs", type=int, default=5, help="timed builds per crate (default 5)")
    p.add_argument("--only", choices=["crates", "welm", "peer", "clean"],
                   help="run one measurement (peer: welm's clean build against bench/peer; "
                   "clean: the bare / welm / syn peer table on all CPUs and on 2; "
                   "neither is part of the default run)")
    p.add_argument("--cpus", help="with --only peer: the processors to build on, for example 0,1; "
                   "with --only clean: the small CPU set (default 0,1)")
    p.add_argument("--compare", metavar="DIR",
                   help="with --only clean: another welm checkout to build in the same rounds")
    p.add_argument("--workdir", default=os.path.join(REPO, "build-crate-bench"),
                   help="where the crates are generated and built (default build-crate-bench)")
    p.add_argument("--items", type=int, default=2000, help="items of each kind (default 2000)")
    p.add_argument("--modules", type=int, default=100, help="modules they are spread over (default 100)")
    p.add_argument("--welm-path", default=REPO,
                   help="the welm crate the macro crate depends on (default: this repo; "
                   "a copy of it is taken at the start, see --no-snapshot)")
    p.add_argument("--no-snapshot", dest="snapshot", action="store_false",
                   help="depend on the welm crate in place instead of on a copy taken at the start")
    p.add_argument("--welm-expand", help="the welm-expand binary (default: build it with CMake)")
    args = p.parse_args()
    args.workdir = os.path.abspath(args.workdir)
    args.welm_path = os.path.abspath(args.welm_path)
    print(f"machine: {machine()}")
    if args.only in (None, "crates"):
        bench_crates(args)
    if args.only in (None, "welm"):
        if args.only is None:
            print()
        bench_welm(args)
    if args.only == "peer":
        bench_peer(args)
    if args.only == "clean":
        bench_clean(args)


if __name__ == "__main__":
    main()
