#!/usr/bin/env python3
"""Instructions of a clean build, step by step (python3 standard library only).

A clean debug `cargo build` of a small user crate that uses both macros,
run under `valgrind --tool=cachegrind --trace-children=yes`, which counts
the instructions of every process the build starts: a count does not move
with the machine's load, where wall time does. The same is done for a bare
proc-macro crate (two attribute macros that return their input, the floor
of any proc macro) and a user crate of it. Each process is put in a step by
its command line:

    build script   rustc compiling build/main.rs
    C++ core       the build script's run and every process it starts
                   (compiler driver, cc1plus, as, ar, ...); each compiler
                   proper is also listed on its own
    lib            rustc compiling src/lib.rs
    user crate     rustc compiling the user's crate
    linking        the linkers rustc starts (build script, proc macro,
                   program)
    cargo          cargo itself and the compiler queries it makes

Usage: bench/instructions.py [--jobs N] [--cpus LIST] [--workdir DIR] [--keep] [--reread]
  --jobs N     cargo's -j (the build script's jobserver gives the C++ units N)
  --cpus LIST  run the build under `taskset -c LIST`
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

USER_CRATE = """\
use welm::{welm, zarn};

#[welm]
fn start() {
    println!("start");
}

#[welm(priority = 200)]
static VALUE: u32 = 7;

#[zarn]
fn stop() {
    println!("stop");
}

fn main() {
    println!("{}", *VALUE);
}
"""

BARE_MACRO = """\
extern crate proc_macro;
use proc_macro::TokenStream;

#[proc_macro_attribute]
pub fn welm(_arguments: TokenStream, item: TokenStream) -> TokenStream {
    item
}

#[proc_macro_attribute]
pub fn zarn(_arguments: TokenStream, item: TokenStream) -> TokenStream {
    item
}
"""

BARE_USER_CRATE = """\
use bare::{welm, zarn};

#[welm]
fn start() {
    println!("start");
}

#[welm]
static VALUE: u32 = 7;

#[zarn]
fn stop() {
    println!("stop");
}

fn main() {
    println!("{}", VALUE);
}
"""


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as out:
        out.write(text)


def manifest(name, dependency, path, proc_macro=False):
    text = f'[package]\nname = "{name}"\nversion = "0.0.0"\nedition = "2021"\n\n'
    if proc_macro:
        text += "[lib]\nproc-macro = true\n\n"
    if dependency:
        text += f'[dependencies]\n{dependency} = {{ path = "{path}" }}\n'
    return text + "\n[workspace]\n"


def toolchain():
    """The real rustc and cargo of the default toolchain: rustup's proxies
    would be processes of their own in the count."""
    sysroot = subprocess.run(["rustc", "--print", "sysroot"], capture_output=True, text=True, check=True).stdout.strip()
    return os.path.join(sysroot, "bin", "cargo"), os.path.join(sysroot, "bin", "rustc")


def step_of(command):
    program = os.path.basename(command.split(" ")[0])
    if "--crate-name build_script_" in command:
        return "build script"
    if program == "rustc":
        match = re.search(r"--crate-name (\S+)", command)
        if not match or match.group(1) == "___":
            return "cargo"
        return "lib" if match.group(1) in ("welm", "bare") else "user crate"
    if program in ("cargo", "rustc") or command.endswith(" -vV"):
        return "cargo"
    if program in ("rust-lld", "ld", "collect2", "cc") or program.startswith("ld."):
        return "linking"
    return "C++ core"


def counted_build(crate, work, cargo, rustc, args):
    out = os.path.join(work, "cachegrind-" + os.path.basename(crate))
    if args.reread:
        return read_counts(out)
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    target = os.path.join(work, "target-" + os.path.basename(crate))
    shutil.rmtree(target, ignore_errors=True)
    env = dict(os.environ, CARGO_TARGET_DIR=target, RUSTC=rustc, CARGO_INCREMENTAL="0", LC_ALL="C")
    command = [
        "valgrind",
        "--tool=cachegrind",
        "--cache-sim=no",
        "--trace-children=yes",
        f"--cachegrind-out-file={out}/cg.%p",
        cargo,
        "build",
        "--offline",
        "--quiet",
        f"-j{args.jobs}",
    ]
    if args.cpus:
        command = ["taskset", "-c", args.cpus] + command
    result = subprocess.run(command, cwd=crate, env=env, capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit(f"instructions: the build of {crate} failed:\n{result.stderr[-4000:]}")
    return read_counts(out)


def read_counts(out):
    steps, compilers = {}, []
    for name in os.listdir(out):
        command, total = "", 0
        with open(os.path.join(out, name), encoding="utf-8", errors="replace") as counts:
            for line in counts:
                if line.startswith("cmd:"):
                    command = line[4:].strip()
                elif line.startswith("summary:"):
                    total = int(line.split()[1])
        step = step_of(command)
        steps[step] = steps.get(step, 0) + total
        if step == "C++ core" and re.search(r"(cc1plus|clang)", command.split(" ")[0]):
            unit = re.findall(r"\S+\.cpp", command)
            compilers.append((total, os.path.basename(unit[-1]) if unit else command.split(" ")[0]))
    return steps, sorted(compilers, reverse=True)


def giga(count):
    return f"{count / 1e9:.2f} G"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--jobs", type=int, default=os.cpu_count())
    parser.add_argument("--cpus")
    parser.add_argument("--workdir")
    parser.add_argument("--keep", action="store_true", help="keep the work directory")
    parser.add_argument("--reread", action="store_true", help="print the counts of the last run in --workdir again")
    args = parser.parse_args()
    work = args.workdir or tempfile.mkdtemp(prefix="welm-instructions-")
    os.makedirs(work, exist_ok=True)
    cargo, rustc = toolchain()

    user = os.path.join(work, "user")
    write(os.path.join(user, "Cargo.toml"), manifest("user", "welm", REPO))
    write(os.path.join(user, "src", "main.rs"), USER_CRATE)
    bare = os.path.join(work, "bare")
    write(os.path.join(bare, "Cargo.toml"), manifest("bare", None, None, proc_macro=True))
    write(os.path.join(bare, "src", "lib.rs"), BARE_MACRO)
    bare_user = os.path.join(work, "bare-user")
    write(os.path.join(bare_user, "Cargo.toml"), manifest("bare-user", "bare", bare))
    write(os.path.join(bare_user, "src", "main.rs"), BARE_USER_CRATE)

    welm_steps, compilers = counted_build(user, work, cargo, rustc, args)
    bare_steps, _ = counted_build(bare_user, work, cargo, rustc, args)
    welm_total, bare_total = sum(welm_steps.values()), sum(bare_steps.values())

    print(f"clean debug build, -j{args.jobs}" + (f", CPUs {args.cpus}" if args.cpus else ""))
    print(f"{'step':<14} {'welm':>10} {'bare':>10}")
    for step in ("build script", "C++ core", "lib", "user crate", "linking", "cargo"):
        print(f"{step:<14} {giga(welm_steps.get(step, 0)):>10} {giga(bare_steps.get(step, 0)):>10}")
    print(f"{'total':<14} {giga(welm_total):>10} {giga(bare_total):>10}   ratio {welm_total / bare_total:.2f}")
    print(f"C++ compiler processes: {len(compilers)}")
    for total, unit in compilers:
        print(f"  {giga(total):>9}  {unit}")
    if not args.keep and not args.workdir:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
