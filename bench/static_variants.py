#!/usr/bin/env python3
"""Compile cost of `#[welm]` expansions: 2,000 items of one kind in one crate.

Statics (`--items statics`, the default): the eight kinds of
bench/statics.sh, each read once from `main`, as plain statics, as
`std::sync::LazyLock`, as the macro's expansion written out (each item's
text from build-core/welm-expand: no proc macro runs), through the macro,
and (`--ablations`) the written-out expansion with one piece taken out.
Functions (`--items fns`): plain functions called from `main`, the
expansion as the design writes it by hand (nine section attributes, the
feature-switched retention), the macro's expansion written out, through
the macro, and the ablations.

Each crate is one file, compiled by one non-incremental rustc run (debug,
`-C debuginfo=2`). Without --count: wall and CPU seconds, the least of
--runs runs, the crates in turn. With --count: the instructions of one
run under valgrind's cachegrind (no cache simulation), which barely move
on a busy machine, where seconds move by a tenth from run to run.

    bench/static_variants.py [--items statics|fns] [--count] [--ablations] [--only a,b]

An ablation drops a guarantee: it only shows what a piece costs.
"""
import argparse
import concurrent.futures
import os
import re
import shutil
import subprocess
import sys
import time

KINDS = [
    ("u32", "5", "5"),
    ("Vec<u32>", "vec![1, 2]", "Vec::new()"),
    ("String", 'String::from("x")', "String::new()"),
    ("&'static str", '"s"', '"s"'),
    ("[u8; 16]", "[1; 16]", "[1; 16]"),
    ("(u8, u16)", "(1, 2)", "(1, 2)"),
    ("Option<Box<u8>>", "Some(Box::new(3))", "None"),
    ("usize", "7", "7"),
]

TARGETS = ('target_os = "linux", target_os = "android", target_os = "freebsd", '
           'target_os = "netbsd", target_os = "openbsd", target_os = "dragonfly", '
           'target_os = "illumos", target_os = "haiku", target_os = "macos", '
           'target_os = "ios", target_os = "visionos", target_os = "tvos", windows')
GUARD = (f"#[cfg(not(any({TARGETS})))]\n"
         'compile_error!("#[welm] is not supported on the current target");\n')
APPLE = 'any(target_os = "macos", target_os = "ios", target_os = "visionos", target_os = "tvos")'
SECTIONS = "".join(
    f'#[cfg_attr({c}, link_section = "{s}")]\n' for c, s in [
        ('any(target_os = "linux", target_os = "android")', ".init_array"),
        ('target_os = "freebsd"', ".init_array"),
        ('target_os = "netbsd"', ".init_array"),
        ('target_os = "openbsd"', ".init_array"),
        ('target_os = "dragonfly"', ".init_array"),
        ('target_os = "illumos"', ".init_array"),
        ('target_os = "haiku"', ".init_array"),
        (APPLE, "__DATA,__mod_init_func"),
        ("windows", ".CRT$XCU"),
    ])
TEXT_STARTUP = '#[cfg_attr(any(target_os = "linux", target_os = "android"), link_section = ".text.startup")]\n'


def cut(pattern, replacement=""):
    """An ablation: the expansion's text with `pattern` replaced; fails
    when the expansion lacks the piece."""
    regex = re.compile(pattern, re.M)

    def apply(text):
        out, n = regex.subn(replacement, text)
        if n == 0:
            sys.exit(f"ablation: the expansion has no {pattern!r}:\n{text}")
        return out
    return apply


# Ablations of the written-out expansion: name -> (edit, note).
GUARD_CUT = cut(r"^#\[cfg\(not\(any\(target_os = .*\n.*\n")
CLAIM_CUT = cut(r'^ *#\[cfg\(target_has_atomic = "ptr"\)\]\n *loop \{\n(?:.*\n)*?^        \}\n')
THREADS_CUT = cut(r'^        extern "system" \{\n(?:.*\n)*?^        \}\n(?:.*\n){8}')
STATIC_ABLATIONS = {
    "no-guard": (GUARD_CUT, "no unsupported-target guard"),
    "no-claim": (CLAIM_CUT, "the slow path only writes: no claim loop, no re-entry panic"),
    "no-claim-threads": (lambda text: THREADS_CUT(CLAIM_CUT(text)), "no-claim, no thread functions declared"),
    "no-registration": (cut(r"^        #\[used\]\n(?:.*\n)*?^        \};\n"),
                        "no registration static and start-up function"),
}
FN_ABLATIONS = {
    "no-guard": (GUARD_CUT, "no unsupported-target guard"),
    "no-wasm-once": (cut(r"^ *#\[cfg\(all\(target_family = \"wasm\".*\n *\{\n(?:.*\n)*?^            \}\n"),
                     "no WebAssembly once-guard"),
    "no-text-section": (cut(r"^ *#\[cfg_attr\(any\(target_os = \"linux\", target_os = \"android\"\), "
                            r"link_section = \".text.startup\"\)\]\n"),
                        "no .text.startup attribute"),
}


NOTES = {
    "plain": "plain statics",
    "lazylock": "std::sync::LazyLock",
    "expanded": "the macro's expansion (welm-expand) written out, no proc macro runs",
    "macro": "#[welm] through the proc macro",
}

# Functions: the bodies and attributes of bench/crate_bench.py's crates
# (this script's directory is on the module path).
from crate_bench import BODIES, FN_ATTRS  # noqa: E402

FN_NOTES = {
    "plain": "plain functions, each called from main",
    "hand": "the expansion of #[welm] on a function as its design writes it (nine section attributes), by hand",
    "expanded": "the macro's expansion (welm-expand) written out, no proc macro runs",
    "macro": "#[welm] through the proc macro",
}

HAND_GUARD = GUARD
HAND_FN = """#[cfg_attr(not(feature = "used_linker"), used)]
#[cfg_attr(feature = "used_linker", used(linker))]
#[allow(non_upper_case_globals, non_snake_case)]
#[doc(hidden)]
{sections}static {w} : unsafe extern "C" fn () -> usize = {{
    #[allow(non_snake_case)]
    {text}    unsafe extern "C" fn {w} () -> usize {{ {n} () ; 0 }} ;
    {w}
}} ;
"""


def fn_item(i):
    body = BODIES[i % len(BODIES)].format(k=i, m=i % 7 + 2)
    return f"{FN_ATTRS[i % len(FN_ATTRS)]}fn boot_{i}() {{ {body} }}\n"


def hand_fn(i):
    """The design's expansion of `#[welm]` on fn_item(i)."""
    n, w = f"boot_{i}", f"boot_{i}___rust_welm___welm"
    attrs, _, rest = fn_item(i).rpartition("fn ")
    return (HAND_GUARD + attrs + "extern fn " + rest
            + HAND_FN.format(sections=SECTIONS, text=TEXT_STARTUP, n=n, w=w))


def welm_expand(tool, texts, jobs):
    """Each item's expansion as welm-expand prints it."""
    def one(text):
        r = subprocess.run([tool], input=text, capture_output=True, text=True)
        if r.returncode != 0:
            sys.exit(f"welm-expand failed on {text!r}:\n{r.stderr}")
        return r.stdout
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        return list(pool.map(one, texts))


def static_text(v, n, t, e):
    return f"{v} static {n}: {t} = {e};\n"


# The macro's output is linted as code from another crate is; written out,
# the same text needs these allowed (the derived names, the design's
# `extern fn`, the initializer's own parentheses).
PREAMBLE = ("#![allow(non_snake_case, non_upper_case_globals, unknown_lints, "
            "missing_abi, dead_code, redundant_semicolons, non_camel_case_types, unused_parens)]\n")


def crate(work, name, body, reads):
    d = os.path.join(work, name)
    os.makedirs(os.path.join(d, "out"), exist_ok=True)
    src = PREAMBLE + body + "\nfn main() {\n" + reads + "}\n"
    path = os.path.join(d, "main.rs")
    if not os.path.exists(path) or open(path).read() != src:
        with open(path, "w") as f:
            f.write(src)
    return d


def real_rustc():
    """The compiler itself, not rustup's proxy (a process of its own)."""
    r = subprocess.run(["rustup", "which", "rustc"], capture_output=True, text=True)
    return r.stdout.strip() if r.returncode == 0 else shutil.which("rustc")


def rustc_command(d, extra, welm_lib):
    out = os.path.join(d, "out")
    cmd = [real_rustc(), "--edition=2021", os.path.join(d, "main.rs"), "--crate-type", "bin",
           "-C", "debuginfo=2", "-o", os.path.join(out, "main"),
           *[x.replace("{out}", out) for x in extra]]
    if welm_lib:
        cmd += ["--extern", f"welm={welm_lib}"]
    return cmd


def timed(cmd):
    """Wall and CPU seconds (user + system) of one run."""
    start = time.perf_counter()
    proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - start
    err = proc.stderr.read().decode(errors="replace")
    proc.stderr.close()
    if os.waitstatus_to_exitcode(status) != 0 or "warning" in err:
        sys.exit(f"`{' '.join(cmd)}` is not clean:\n{err[:4000]}")
    return wall, usage.ru_utime + usage.ru_stime


def instructions(cmd):
    r = subprocess.run(["valgrind", "--tool=cachegrind", "--cache-sim=no", "--cachegrind-out-file=/dev/null",
                        *cmd], capture_output=True, text=True)
    m = re.search(r"I\s+refs:\s+([\d,]+)", r.stderr)
    if r.returncode != 0 or not m:
        sys.exit(f"`{' '.join(cmd)}` failed under cachegrind:\n{r.stderr[-3000:]}")
    if "warning" in r.stderr.split("==")[-1]:
        sys.exit(f"`{' '.join(cmd)}` is not clean:\n{r.stderr[-3000:]}")
    return int(m.group(1).replace(",", ""))


def static_crates(a, names, tool):
    bodies = {}
    texts = [static_text("pub", f"S{i}", *KINDS[i % 8][:2]) for i in range(a.n)]
    expanded = welm_expand(tool, texts, a.jobs) if set(names) - {"plain", "lazylock", "macro"} else None
    for name in names:
        items = []
        for i in range(a.n):
            t, e, c = KINDS[i % 8]
            if name == "plain":
                items.append(f"pub static S{i}: {t} = {c};")
            elif name == "lazylock":
                items.append(f"pub static S{i}: std::sync::LazyLock<{t}> = std::sync::LazyLock::new(|| {e});")
            elif name == "expanded":
                items.append(expanded[i])
            elif name == "macro":
                items.append("#[welm::welm]\n" + texts[i])
            else:
                items.append(STATIC_ABLATIONS[name][0](expanded[i]))
        deref = "" if name == "plain" else "*"
        reads = "".join(f"    std::hint::black_box(&{deref}S{i});\n" for i in range(a.n))
        bodies[name] = ("\n".join(items), reads)
    return bodies


FN_HEADER = "use std::sync::atomic::{AtomicU64, Ordering};\nstatic HITS: AtomicU64 = AtomicU64::new(0);\n"


def fn_crates(a, names, tool):
    bodies = {}
    texts = [fn_item(i) for i in range(a.n)]
    expanded = welm_expand(tool, texts, a.jobs) if set(names) - {"plain", "hand", "macro"} else None
    for name in names:
        if name == "plain":
            items = texts
        elif name == "hand":
            items = [hand_fn(i) for i in range(a.n)]
        elif name == "expanded":
            items = expanded
        elif name == "macro":
            items = ["#[welm::welm]\n" + t for t in texts]
        else:
            items = [FN_ABLATIONS[name][0](text) for text in expanded]
        reads = ("".join(f"    boot_{i}();\n" for i in range(a.n)) if name == "plain"
                 else "    std::hint::black_box(HITS.load(Ordering::Relaxed));\n")
        bodies[name] = (FN_HEADER + "\n".join(items), reads)
    return bodies


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--items", choices=["statics", "fns"], default="statics")
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--n", type=int, default=2000)
    ap.add_argument("--only", default="")
    ap.add_argument("--ablations", action="store_true", help="also the expansion with a piece taken out")
    ap.add_argument("--work", default=None)
    ap.add_argument("--write-only", action="store_true")
    ap.add_argument("--count", action="store_true")
    ap.add_argument("--jobs", type=int, default=6)
    ap.add_argument("--welm-expand", default=None, help="the welm-expand tool (default: build-core's)")
    ap.add_argument("--rustc-arg", action="append", default=[],
                    help="extra rustc argument, {out} standing for a scratch directory "
                         "(e.g. -C codegen-units=1, or -C incremental={out}/inc)")
    a = ap.parse_args()
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    work = os.path.join(a.work or os.path.join(root, "target", "bench-static-variants"), a.items)
    if a.items == "fns":
        names, ablations, notes = ["plain", "hand", "expanded", "macro"], FN_ABLATIONS, FN_NOTES
    else:
        names, ablations, notes = ["plain", "lazylock", "expanded", "macro"], STATIC_ABLATIONS, NOTES
    notes = dict(notes, **{k: "ablation: " + v[1] for k, v in ablations.items()})
    if a.ablations:
        names += list(ablations)
    if a.only:
        names = a.only.split(",")
    tool = a.welm_expand or os.path.join(root, os.environ.get("WELM_BUILD_DIR", "build-core"), "welm-expand")
    welm_lib = None
    if "macro" in names:
        # The proc macro as a user's debug build compiles it.
        subprocess.run(["cargo", "build", "-q", "--lib"], cwd=root, check=True)
        welm_lib = os.path.join(root, os.environ.get("CARGO_TARGET_DIR", "target"), "debug", "libwelm.so")
    bodies = (fn_crates if a.items == "fns" else static_crates)(a, names, tool)
    commands = {}
    for name in names:
        d = crate(work, name, *bodies[name])
        commands[name] = rustc_command(d, a.rustc_arg, welm_lib if name == "macro" else None)
        if a.write_only:
            print(" ".join(commands[name]))
    if a.write_only:
        return
    base = "hand" if a.items == "fns" else "lazylock"
    if a.count:
        with concurrent.futures.ThreadPoolExecutor(a.jobs) as pool:
            counts = dict(zip(names, pool.map(lambda x: instructions(commands[x]), names)))
        for name in names:
            ratio = f"{counts[name] / counts[base]:5.2f}x {base}" if base in counts else ""
            print(f"{name:20} {counts[name] / 1e9:6.2f} G instructions {ratio}  {notes.get(name, '')}",
                  flush=True)
        return
    # Wall and CPU, the least of --runs runs, the variants in turn.
    best = {}
    for run in range(a.runs):
        for name in names[run % len(names):] + names[:run % len(names)]:
            wall, cpu = timed(commands[name])
            w, c = best.get(name, (wall, cpu))
            best[name] = (min(w, wall), min(c, cpu))
    for name in names:
        wall, cpu = best[name]
        ratio = f"{wall / best[base][0]:5.2f}x {base}" if base in best else ""
        print(f"{name:20} {wall:6.2f} s wall {cpu:6.2f} CPU-s {ratio}  {notes.get(name, '')}", flush=True)


if __name__ == "__main__":
    main()
