#!/usr/bin/env python3
"""Compile cost of hand-written `#[welm]` static expansions.

Writes one crate per variant: N statics of the eight kinds of
bench/statics.sh, each expanded by hand the way the macro would expand it
(no proc macro runs), and a `main` that reads each once. Then times a debug
build of each as bench/statics.sh does (CPU seconds, user + system, the least
of --runs runs after touching main.rs), next to `LazyLock` and a plain static.

A variant is a set of choices (see VARIANTS); the ones marked "ablation"
drop a guarantee and only show what a piece costs.

    bench/static_variants.py [--runs 3] [--n 2000] [--only a,b]
    bench/static_variants.py --count [--jobs 6] ...

--count counts instead the instructions of one rustc run per variant under
valgrind's cachegrind (no cache simulation): a debug build, not incremental,
of the same crate. The counts barely move on a busy machine, where CPU
seconds move by a second from run to run; a run takes minutes.
"""
import concurrent.futures
import re
import shutil
import argparse
import os
import subprocess
import sys
import tempfile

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
# The same choice in three attributes: the seven targets that use
# .init_array under one condition.
SECTIONS3 = (
    '#[cfg_attr(any(target_os = "linux", target_os = "android", target_os = "freebsd", '
    'target_os = "netbsd", target_os = "openbsd", target_os = "dragonfly", target_os = "illumos", '
    'target_os = "haiku"), link_section = ".init_array")]\n'
    f'#[cfg_attr({APPLE}, link_section = "__DATA,__mod_init_func")]\n'
    '#[cfg_attr(windows, link_section = ".CRT$XCU")]\n')
# Ablation: Linux only, no condition.
SECTIONS1 = '#[link_section = ".init_array"]\n'
TEXT_STARTUP = '#[cfg_attr(any(target_os = "linux", target_os = "android"), link_section = ".text.startup")]\n'

U = "::core::primitive::usize"
MAX = f"{U}::MAX"
AT = "::core::sync::atomic"
ACQ, REL, RLX = f"{AT}::Ordering::Acquire", f"{AT}::Ordering::Release", f"{AT}::Ordering::Relaxed"

# The thread functions: pthread_self and sched_yield, per target.
EXTERNS = """#[cfg(not(any(windows, target_os = "illumos")))]
extern "C" {
    fn pthread_self() -> ::core::primitive::usize;
    fn sched_yield() -> ::core::primitive::i32;
}
#[cfg(target_os = "illumos")]
extern "C" {
    fn pthread_self() -> ::core::primitive::u32;
    fn sched_yield() -> ::core::primitive::i32;
}
#[cfg(windows)]
extern "system" {
    #[link_name = "GetCurrentThreadId"]
    fn pthread_self() -> ::core::primitive::u32;
    #[link_name = "SwitchToThread"]
    fn sched_yield() -> ::core::primitive::i32;
}
"""


# The same functions in one block: "system" is "C" everywhere but on
# Windows, where a declaration takes its Windows name.
EXTERNS_ONE = """extern "system" {
    #[cfg(not(any(windows, target_os = "illumos")))]
    fn pthread_self() -> ::core::primitive::usize;
    #[cfg(any(windows, target_os = "illumos"))]
    #[cfg_attr(windows, link_name = "GetCurrentThreadId")]
    fn pthread_self() -> ::core::primitive::u32;
    #[cfg_attr(windows, link_name = "SwitchToThread")]
    fn sched_yield() -> ::core::primitive::i32;
}
"""


def reentry(o, n):
    msg = f'"#[welm] static `{n}` was read while its initializer was running"'
    if o["panic"] == "fmt":
        return f"::core::panic!({msg})"
    if o["panic"] == "expect":
        return f"::core::option::Option::<()>::None.expect({msg})"
    if o["panic"] == "none":
        return "loop {}"
    raise ValueError(o["panic"])


def thread(o, init=None):
    if o["externs"] == "none":
        return "1"
    if o["tid"] == "once" and init:
        return f"{init}.1"
    return f"unsafe {{ pthread_self() }} as {U}"


def wait(o):
    if o["externs"] == "none":
        return "::core::hint::spin_loop();"
    return "::core::hint::spin_loop();\nunsafe { sched_yield(); }"


def claim_loop(o, n, state, init=None):
    """The CAS loop; `done` is what the Err(MAX) arm does."""
    if o["claim"] == "match":
        return f"""loop {{
    match {state}.compare_exchange(0, {thread(o, init)}, {ACQ}, {ACQ}) {{
        ::core::result::Result::Ok(_) => break,
        ::core::result::Result::Err({MAX}) => return,
        ::core::result::Result::Err(_) => {{
            if {state}.load({RLX}) == {thread(o, init)} {{
                {reentry(o, n)}
            }}
            {wait(o)}
        }}
    }}
}}
"""
    if o["claim"] == "match2":
        # No constant pattern: the done state is told by a load.
        return f"""loop {{
    match {state}.compare_exchange(0, {thread(o, init)}, {ACQ}, {ACQ}) {{
        ::core::result::Result::Ok(_) => break,
        ::core::result::Result::Err(_) => {{
            if {state}.load({ACQ}) == {MAX} {{ return; }}
            if {state}.load({RLX}) == {thread(o, init)} {{
                {reentry(o, n)}
            }}
            {wait(o)}
        }}
    }}
}}
"""
    if o["claim"] == "if":
        # No Result patterns: compare_exchange's result is read with
        # is_ok / unwrap_err-free comparisons through a plain load.
        return f"""while {state}.compare_exchange(0, {thread(o, init)}, {ACQ}, {ACQ}).is_err() {{
    let s = {state}.load({ACQ});
    if s == {MAX} {{ return; }}
    if s == {thread(o, init)} {{ {reentry(o, n)} }}
    {wait(o)}
}}
"""
    if o["claim"] == "nolocal":
        # As "if", with no binding (a user const named like the local would
        # turn it into a pattern): the state is loaded once per compare.
        return f"""while {state}.compare_exchange(0, {thread(o, init)}, {ACQ}, {ACQ}).is_err() {{
    if {state}.load({ACQ}) == {MAX} {{ return; }}
    if {state}.load({RLX}) == {thread(o, init)} {{ {reentry(o, n)} }}
    {wait(o)}
}}
"""
    if o["claim"] == "none":
        # Ablation: no claim at all, not exactly-once.
        return f"if {state}.load({ACQ}) == {MAX} {{ return; }}\n"
    raise ValueError(o["claim"])


def inline_attr(o):
    return {"inline": "#[inline]\n", "none": "", "always": "#[inline(always)]\n"}[o["deref_inline"]]


def slow_attrs(o):
    return "#[cold]\n#[inline(never)]\n" if o["cold"] else ""


def today_reg(o, n):
    return {"deref": f"let _ = ::core::ops::Deref::deref(&{n});", "star": f"let _ = &*{n};",
            "empty": "", "const": ""}[o["reg"]]


def today_slow(o, n, t, st, init, externs, write):
    if o["slow"] == "direct":
        # Ablation: no claim, no thread functions, no panic.
        return f"fn {init}({init}: fn() -> {t}) {{ {write} }}\n"
    bind = ""
    if o["tid"] == "once":
        # One call: the pair (initializer, thread) is bound to the slow
        # path's own name, which shadows every user item of that name and
        # is a function, so no user item can turn the binding into a pattern.
        bind = f"let {init} = ({init}, unsafe {{ pthread_self() }} as {U});\n"
    return f"""{slow_attrs(o)}fn {init}({init}: fn() -> {t}) {{
{externs}{bind}{claim_loop(o, n, st, init)}{write}}}
"""


def from_template(v, n, t, e):
    """bench/welm_static.rs with its holes filled (no attributes)."""
    here = os.path.dirname(os.path.abspath(__file__))
    lines = [line for line in open(os.path.join(here, "welm_static.rs")).read().splitlines()
             if not line.startswith("// ") and line.strip() not in ("«cfgs»", "«attrs»", "«lints»", "«storage»")]
    text = "\n".join(lines) + "\n"
    message = f'"#[welm] static `{n}` was read while its initializer was running"'
    for hole, value in (("«vis»", v), ("«name»", n), ("«ty»", t), ("«expr»", e), ("«message»", message)):
        text = text.replace(hole, value)
    return text


def expand(o, v, n, t, e):
    """The expansion of `#[welm] {v} static {n}: {t} = {e};` for the options o."""
    st, sg, init, welm, slow = (f"{n}___rust_welm___{s}" for s in ("state", "storage", "init", "welm", "slow"))
    guard = GUARD if o["guard"] else ""
    externs = {"three": EXTERNS, "one": EXTERNS_ONE, "none": ""}[o["externs"]]
    write = (f"unsafe {{ ::core::ptr::write((*::core::ptr::addr_of_mut!({sg})).as_mut_ptr(), {init}()); }}\n"
             f"{st}.store({MAX}, {REL});\n")
    read = f"unsafe {{ &*(*::core::ptr::addr_of!({sg})).as_ptr() }}"
    if o["layout"] == "today":
        if o["wrapper"] == "field":
            # Not generic: the value's type is written into the fields.
            wrapper = (f"#[doc(hidden)]\n{v} struct {n} {{\n"
                       f"    __init: fn() -> {t}, __marker: ::core::marker::PhantomData<{t}>\n}}\n")
            wty = n
        else:
            wrapper = (f"#[doc(hidden)]\n{v} struct {n}<T> {{\n"
                       f"    __init: fn() -> T, __marker: ::core::marker::PhantomData<T>\n}}\n")
            wty = f"{n}<{t}>"
        if o["storage"] == "one":
            # State and value in one static: the state is reached through it.
            statics = (f"static mut {sg}: ({AT}::AtomicUsize, ::core::mem::MaybeUninit<{t}>) = "
                       f"({AT}::AtomicUsize::new(0), ::core::mem::MaybeUninit::uninit());\n")
            state = f"unsafe {{ &(*::core::ptr::addr_of!({sg})).0 }}"
            place, place_mut = f"(*::core::ptr::addr_of!({sg})).1", f"(*::core::ptr::addr_of_mut!({sg})).1"
        else:
            statics = (f"static {st}: {AT}::AtomicUsize = {AT}::AtomicUsize::new(0);\n"
                       f"static mut {sg}: ::core::mem::MaybeUninit<{t}> = ::core::mem::MaybeUninit::uninit();\n")
            state = st
            place, place_mut = f"(*::core::ptr::addr_of!({sg}))", f"(*::core::ptr::addr_of_mut!({sg}))"
        read = f"unsafe {{ &*{place}.as_ptr() }}"
        value = f"{init}.0()" if o["tid"] == "once" else f"{init}()"
        write = (f"unsafe {{ ::core::ptr::write({place_mut}.as_mut_ptr(), {value}); }}\n"
                 f"{state}.store({MAX}, {REL});\n")
        sections = {"nine": SECTIONS, "three": SECTIONS3, "one": SECTIONS1}[o["sections"]]
        text = TEXT_STARTUP if o["text"] else ""
        reg_const = ""
        if o["reg"] == "none":
            reg = ""
        elif o["reg"] == "const":
            # The registration in the unnamed constant, calling the slow path
            # with the initializer it reads from the static.
            reg = ""
            reg_const = f"""#[used]
{sections}static {welm}: unsafe extern "C" fn() = {{
    {text}    extern "C" fn {welm}() {{ {init}({n}.__init); }}
    {welm}
}};
"""
        else:
            reg = f"""    #[used]
{sections}    static {welm}: unsafe extern "C" fn() = {{
        {text}        extern "C" fn {welm}() {{ {today_reg(o, n)} }}
        {welm}
    }};
"""
        return f"""{guard}{wrapper}{v} static {n}: {wty} = {{
    fn {init}() -> {t} {{ {e} }}
{reg}    {n} {{ __init: {init}, __marker: ::core::marker::PhantomData }}
}};
const _: () = {{
{statics}    impl ::core::ops::Deref for {wty} {{
        type Target = {t};
        {inline_attr(o)}        fn deref(&self) -> {"&Self::Target" if o["ret"] == "assoc" else "&" + t} {{
            if {state}.load({ACQ}) != {MAX} {{ {init}(self.__init); }}
            {read}
        }}
    }}
{today_slow(o, n, t, state, init, externs, write)}{reg_const}}};
"""
    # "nested": the machinery sits in an unnamed constant inside the static's
    # initializer block, so the static's attributes cover it with no copies;
    # the user's initializer (in the outer block) cannot name it, while the
    # machinery calls the initializer directly.
    if o["wrapper"] == "generic":
        wrapper = f"#[doc(hidden)]\n{v} struct {n}<T> {{ __marker: ::core::marker::PhantomData<T> }}\n"
        wty, wval, wimpl = f"{n}<{t}>", f"{n} {{ __marker: ::core::marker::PhantomData }}", f"{n}<{t}>"
    elif o["wrapper"] == "field":
        wrapper = f"#[doc(hidden)]\n{v} struct {n} {{ __marker: ::core::marker::PhantomData<{t}> }}\n"
        wty, wval, wimpl = n, f"{n} {{ __marker: ::core::marker::PhantomData }}", n
    else:
        raise ValueError(o["wrapper"])
    if o["reg"] == "deref":
        reg_body = f"let _ = ::core::ops::Deref::deref(&{n});"
    else:
        reg_body = f"{slow}();"
    if o["slow"] == "own":
        slow_fn = f"""{slow_attrs(o)}fn {slow}() {{
{externs}{claim_loop(o, n, st)}{write}}}
"""
        call_slow = f"{slow}();"
    elif o["slow"] == "direct":
        # Ablation: deref calls the initializer directly, no claim.
        slow_fn = f"fn {slow}() {{ {write} }}\n"
        call_slow = f"{slow}();"
    else:
        raise ValueError(o["slow"])
    if o["reg"] == "slow":
        # The registration function lives in the machinery (it names slow).
        reg_outer, reg_inner = "", f"""#[used]
{SECTIONS}static {welm}: unsafe extern "C" fn() = {{
    {TEXT_STARTUP}    extern "C" fn {welm}() {{ {reg_body} }}
    {welm}
}};
"""
    else:
        reg_outer, reg_inner = f"""    #[used]
{SECTIONS}    static {welm}: unsafe extern "C" fn() = {{
        {TEXT_STARTUP}        extern "C" fn {welm}() {{ {reg_body} }}
        {welm}
    }};
""", ""
    return f"""{guard}{wrapper}{v} static {n}: {wty} = {{
    fn {init}() -> {t} {{ {e} }}
{reg_outer}    const _: () = {{
        static {st}: {AT}::AtomicUsize = {AT}::AtomicUsize::new(0);
        static mut {sg}: ::core::mem::MaybeUninit<{t}> = ::core::mem::MaybeUninit::uninit();
        impl ::core::ops::Deref for {wimpl} {{
            type Target = {t};
            {inline_attr(o)}            fn deref(&self) -> &{t} {{
                if {st}.load({ACQ}) != {MAX} {{ {call_slow} }}
                {read}
            }}
        }}
{slow_fn}{reg_inner}    }};
    {wval}
}};
"""


BASE = dict(ret="assoc", sections="nine", text=True, storage="two", tid="twice", layout="today", wrapper="generic", reg="deref", slow="own", claim="match",
            panic="fmt", externs="three", deref_inline="inline", cold=True, guard=True)


def v(**kw):
    o = dict(BASE)
    o.update(kw)
    return o


NESTED = dict(layout="nested", reg="slow")
# name -> (options, note)
VARIANTS = {
    "today": (v(), "the macro's expansion today, written by hand"),
    "today-expect": (v(panic="expect"), "re-entry panic through Option::expect"),
    "today-nopanic": (v(panic="none"), "ablation: no re-entry panic"),
    "today-noextern": (v(externs="none"), "ablation: no thread functions"),
    "today-noguard": (v(guard=False), "ablation: no target guard"),
    "today-noinline": (v(deref_inline="none"), "deref without #[inline]"),
    "today-nocold": (v(cold=False), "slow path without #[cold] #[inline(never)]"),
    "today-externs1": (v(externs="one"), "the thread functions in one extern \"system\" block"),
    "today-while": (v(claim="nolocal"), "claim as a while loop, no Result patterns"),
    "today-star": (v(reg="star"), "registration reads &*NAME instead of Deref::deref(&NAME)"),
    "today-direct": (v(slow="direct"), "ablation: slow path only writes (no claim, thread functions, panic)"),
    "today-floor": (v(slow="direct", guard=False), "ablation: today-direct without the guard"),
    "best-a": (v(panic="expect", externs="one", wrapper="field", reg="star"),
               "expect + one extern block + non-generic wrapper + &*NAME"),
    "best-b": (v(panic="expect", externs="one", wrapper="field", reg="star", tid="once"),
               "best-a + the thread's identity read once"),
    "best-c": (v(panic="expect", externs="one", wrapper="field", reg="star", tid="once", storage="one"),
               "best-b + state and value in one static"),
    "best-a-sec3": (v(panic="expect", externs="one", wrapper="field", reg="star", sections="three"),
                    "best-a + the section attributes as three cfg_attr"),
    "best-a-notext": (v(panic="expect", externs="one", wrapper="field", reg="star", sections="three", text=False),
                      "best-a-sec3 without the .text.startup attribute"),
    "best-a-sec1": (v(panic="expect", externs="one", wrapper="field", reg="star", sections="one", text=False),
                    "ablation: best-a with one plain link_section (Linux only)"),
    "best-reg-empty": (v(panic="expect", externs="one", wrapper="field", reg="empty", sections="three"),
                       "ablation: best-a-sec3 with an empty registration function"),
    "best-reg-const": (v(panic="expect", externs="one", wrapper="field", reg="const", sections="three"),
                       "best-a-sec3, registration in the const _ calling the slow path"),
    "best-ret": (v(panic="expect", externs="one", wrapper="field", reg="star", sections="three", ret="ty"),
                 "best-a-sec3, deref returns &T instead of &Self::Target"),
    "best-match2": (v(panic="expect", externs="one", wrapper="field", reg="star", sections="three", claim="match2"),
                    "best-a-sec3, claim without the constant pattern Err(MAX)"),
    "today-field": (v(wrapper="field"), "non-generic wrapper"),
    "today-once": (v(tid="once"), "the thread's identity read once"),
    "floor-noreg": (v(slow="direct", guard=False, reg="none"), "ablation: today-floor without registration"),
    "lean": (v(panic="expect", externs="one", claim="nolocal"), "expect + one extern block + while claim"),
    "lean-match": (v(panic="expect", externs="one"), "expect + one extern block"),
    "nested": (v(**NESTED), "machinery in a const _ inside the static; registration calls the slow path"),
    "nested-deref": (v(layout="nested"), "as nested, registration calls deref"),
    "nested-expect": (v(**NESTED, panic="expect"), "nested + Option::expect"),
    "nested-field": (v(**NESTED, wrapper="field"), "nested, non-generic wrapper with a PhantomData<T> field"),
    "nested-if": (v(**NESTED, claim="nolocal"), "nested, while-loop claim without Result patterns"),
    "nested-if-expect": (v(**NESTED, claim="nolocal", panic="expect"), "nested-if + Option::expect"),
    "nested-noclaim": (v(**NESTED, claim="none", externs="none"), "ablation: no claim loop"),
    "nested-direct": (v(**NESTED, slow="direct"), "ablation: no slow path body, deref writes"),
}


NOTES = {"template": "bench/welm_static.rs, the proposed expansion"}


def crate(work, name, body, deref):
    d = os.path.join(work, name)
    os.makedirs(os.path.join(d, "src"), exist_ok=True)
    with open(os.path.join(d, "Cargo.toml"), "w") as f:
        f.write(f'[package]\nname = "v_{name.replace("-", "_")}"\nversion = "0.0.0"\nedition = "2021"\n[workspace]\n')
    reads = "".join(f"    std::hint::black_box(&{deref}S{i});\n" for i in range(N))
    # The derived names have triple underscores; the macro's call-site spans
    # keep the naming lints quiet, hand-written code needs the allow (and
    # the nested variants need the allow of non_local_definitions, which is
    # why they cannot ship).
    src = "#![allow(non_snake_case, non_upper_case_globals, unknown_lints, non_local_definitions)]\n" + body + "\nfn main() {\n" + reads + "}\n"
    path = os.path.join(d, "src", "main.rs")
    if not os.path.exists(path) or open(path).read() != src:
        with open(path, "w") as f:
            f.write(src)
    return d


def cpu_seconds(d, runs, env):
    best = None
    first = subprocess.run(["cargo", "build", "-q"], cwd=d, env=env, capture_output=True, text=True)
    if first.returncode != 0 or "warning" in first.stderr:
        sys.exit(f"{d}: the build is not clean:\n{first.stderr[:4000]}")
    for _ in range(runs):
        os.utime(os.path.join(d, "src", "main.rs"))
        with tempfile.NamedTemporaryFile() as tf:
            subprocess.run(["/usr/bin/time", "-f", "%U %S", "-o", tf.name, "cargo", "build", "-q"],
                           cwd=d, check=True, env=env)
            u, s = open(tf.name).read().split()[-2:]
        t = float(u) + float(s)
        best = t if best is None else min(best, t)
    return best


def instructions(d, extra=()):
    rustc = subprocess.run(["rustup", "which", "rustc"], capture_output=True, text=True)
    rustc = rustc.stdout.strip() if rustc.returncode == 0 else shutil.which("rustc")
    out = os.path.join(d, "target", "count")
    os.makedirs(out, exist_ok=True)
    r = subprocess.run(["valgrind", "--tool=cachegrind", "--cache-sim=no", "--cachegrind-out-file=/dev/null",
                        rustc, "--edition=2021", os.path.join(d, "src", "main.rs"), "--crate-type", "bin",
                        "-C", "debuginfo=2", "-o", os.path.join(out, "main"),
                        *[x.replace("{out}", out) for x in extra]],
                       capture_output=True, text=True)
    m = re.search(r"I\s+refs:\s+([\d,]+)", r.stderr)
    if r.returncode != 0 or not m:
        sys.exit(f"{d}: rustc failed under cachegrind:\n{r.stderr[-3000:]}")
    return int(m.group(1).replace(",", ""))


def main():
    global N
    ap = argparse.ArgumentParser()
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--n", type=int, default=2000)
    ap.add_argument("--only", default="")
    ap.add_argument("--work", default=None)
    ap.add_argument("--write-only", action="store_true")
    ap.add_argument("--count", action="store_true")
    ap.add_argument("--jobs", type=int, default=6)
    ap.add_argument("--rustc-arg", action="append", default=[],
                    help="extra rustc argument for --count, {out} standing for a scratch directory "
                         "(e.g. -C codegen-units=1, or -C incremental={out}/inc)")
    a = ap.parse_args()
    N = a.n
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    work = a.work or os.path.join(root, "target", "bench-static-variants")
    env = dict(os.environ)
    names = ["plain", "lazylock"] + list(VARIANTS) + ["template"]
    if a.only:
        names = [x for x in a.only.split(",")]
    dirs = {}
    for name in names:
        items = []
        for i in range(N):
            t, e, c = KINDS[i % 8]
            if name == "plain":
                items.append(f"pub static S{i}: {t} = {c};")
            elif name == "lazylock":
                items.append(f"pub static S{i}: std::sync::LazyLock<{t}> = std::sync::LazyLock::new(|| {e});")
            elif name == "template":
                items.append(from_template("pub", f"S{i}", t, e))
            else:
                items.append(expand(VARIANTS[name][0], "pub", f"S{i}", t, e))
        d = crate(work, name, "\n".join(items), "" if name == "plain" else "*")
        dirs[name] = d
        if a.write_only or a.count:
            if a.write_only:
                print(d)
            continue
        t = cpu_seconds(d, a.runs, env)
        note = VARIANTS[name][1] if name in VARIANTS else NOTES.get(name, "")
        print(f"{name:20} {t:6.2f} CPU-s  {note}", flush=True)
    if a.count:
        with concurrent.futures.ThreadPoolExecutor(a.jobs) as pool:
            counts = dict(zip(names, pool.map(lambda x: instructions(dirs[x], a.rustc_arg), names)))
        for name in names:
            note = VARIANTS[name][1] if name in VARIANTS else NOTES.get(name, "")
            print(f"{name:20} {counts[name] / 1e9:6.2f} G instructions  {note}", flush=True)


if __name__ == "__main__":
    main()
