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


NOTES = {
    "plain": "plain statics",
    "lazylock": "std::sync::LazyLock",
    "expanded": "the macro's expansion (welm-expand) written out, no proc macro runs",
    "macro": "#[welm] through the proc macro",
}

# Functions: the bodies of bench/crate_bench.py, `{k}` a number unique to
# the item.
BODIES = [
    "HITS.fetch_add({k}, Ordering::Relaxed);",
    "let x = {k}u64 * 3 + 1; HITS.fetch_add(x, Ordering::Relaxed);",
    "for i in 0..{m} {{ HITS.fetch_add(i, Ordering::Relaxed); }}",
    "let v: Vec<u64> = (0..{m}).collect(); HITS.fetch_add(v.len() as u64, Ordering::Relaxed);",
    "match HITS.load(Ordering::Relaxed) % 3 {{ 0 => {{ HITS.fetch_add(1, Ordering::Relaxed); }} _ => {{}} }}",
    "let s = format!(\"item {k} {{}}\", HITS.load(Ordering::Relaxed)); HITS.fetch_add(s.len() as u64, Ordering::Relaxed);",
]
FN_ATTRS = ["", "#[inline]\n", "", "#[cold]\n", "/// Runs at load time.\n", ""]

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


# The derived names have triple underscores; the macro's call-site spans
# keep the naming lints quiet, hand-written code needs the allow (and the
# nested variants need the allow of non_local_definitions, which is why
# they cannot ship; missing_abi is for the design's `extern fn`).
PREAMBLE = ("#![allow(non_snake_case, non_upper_case_globals, unknown_lints, non_local_definitions, "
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
    expanded = welm_expand(tool, texts, a.jobs) if "expanded" in names else None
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
                items.append(expand(VARIANTS[name][0], "pub", f"S{i}", t, e))
        deref = "" if name == "plain" else "*"
        reads = "".join(f"    std::hint::black_box(&{deref}S{i});\n" for i in range(a.n))
        bodies[name] = ("\n".join(items), reads)
    return bodies


FN_HEADER = "use std::sync::atomic::{AtomicU64, Ordering};\nstatic HITS: AtomicU64 = AtomicU64::new(0);\n"


def fn_crates(a, names, tool):
    bodies = {}
    texts = [fn_item(i) for i in range(a.n)]
    expanded = welm_expand(tool, texts, a.jobs) if "expanded" in names else None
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
            sys.exit(f"no function variant {name}")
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
    ap.add_argument("--variants", action="store_true", help="also the hand-written static variants")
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
        names, notes = ["plain", "hand", "expanded", "macro"], FN_NOTES
    else:
        names = ["plain", "lazylock", "expanded", "macro"] + (list(VARIANTS) if a.variants else [])
        notes = dict(NOTES, **{k: v[1] for k, v in VARIANTS.items()})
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
