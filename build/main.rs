//! Compiles the C++ core with the system C++ compiler and links it into the
//! proc-macro crate.
//!
//! The compiler, its flags, the archiver and the C++ runtime come from the
//! variables C/C++ build helpers read: `CXX_<host>`, `HOST_CXX`, `CXX`, then
//! the platform default (`c++`; `cl.exe` on MSVC hosts, from PATH or from the
//! Visual Studio installation), and the same order for `CXXFLAGS`, `AR` and
//! `CXXSTDLIB`. A proc macro runs inside the compiler, so the core is always
//! built for the host, never for a cross build's target: the script asks the
//! compiler what it builds for and stops when that is not the host.
//!
//! The sources are spread over at most as many translation units as the
//! jobserver grants this build jobs when it starts (within NUM_JOBS),
//! balanced by the size of each source, and compiled in parallel, never
//! more at once than the job tokens cargo's jobserver hands out. Where the
//! jobserver cannot be polled (Windows, or a pipe jobserver on a Unix without
//! /proc) one compiler builds the whole core as one unit.
//!
//! One module per job: `env` reads the environment, `docs` writes the
//! crate's documentation page, `compiler` chooses the compiler, `probe` asks
//! it what it is, `msvc` finds Visual Studio (on Windows only), `tools`
//! finds and starts programs, `flags` writes the command lines, `units`
//! groups the sources and `jobserver` runs the compilers.
//!
//! The script is compiled on every user's clean build before anything else,
//! so it keeps to code that compiles cheaply: messages are joined from
//! their parts (`joined`, `fail`) rather than through `format!`, programs
//! start through one `tools::command`, and files are written through one
//! `write_file`.

mod compiler;
mod docs;
mod env;
mod flags;
mod jobserver;
#[cfg(any(windows, test))]
mod msvc;
mod probe;
mod tools;
mod units;

use std::fs;
use std::path::{Path, PathBuf};

use compiler::{compile_failure, find_compiler, Compiler};
use env::{given, Env, Setting};
use flags::{archive_args, compile_args, Family};
use jobserver::{jobserver_auth, open_jobserver, run_compilers, take_tokens, Compile};
use probe::{cxx_runtime, platform, runtime_dir, Kind};
use tools::{beside, command, named, printed, push_all, resolved, tool_words};

fn main() {
    let env = Env::read();
    docs::write_crate_docs(&env.manifest_dir, &env.out_dir);
    let compiler = find_compiler(&env);
    let objects = compile_core(&env, &compiler);
    archive(&env, &compiler, &objects);

    // Printed once the build is done: a failure then shows its message
    // alone, and a failed script runs again anyway.
    let mut out = String::from("cargo:rerun-if-changed=build\ncargo:rerun-if-changed=core\n");
    out.push_str("cargo:rerun-if-changed=README.md\n");
    out.push_str(&env.rerun);
    out.push_str(&compiler.warnings);
    push_link_lines(&mut out, &env, &compiler);
    print!("{}", out);
}

/// Compiles the core's sources in units, as many at once as the jobserver
/// allows, and returns the objects.
fn compile_core(env: &Env, compiler: &Compiler) -> Vec<PathBuf> {
    let core = env.manifest_dir.join("core");
    let mut sources = Vec::new();
    units::collect_sources(&core, &mut sources);
    let mut jobserver = match jobserver_auth(&env.makeflags) {
        Some(auth) => open_jobserver(&auth),
        None => None,
    };
    // As many units as jobs the jobserver grants now, within NUM_JOBS: a
    // token it does not hand out at once is busy compiling something else,
    // where one unit more would only read the headers again.
    let granted = take_tokens(&mut jobserver, env.num_jobs.saturating_sub(1));
    let units = units::balanced_units(&sources, &core, &env.out_dir, 1 + granted.len(), units::COSTS);
    let mut compiles = Vec::new();
    let mut objects = Vec::new();
    for unit in units {
        let object = unit.with_extension(if compiler.msvc { "obj" } else { "o" });
        let mut args = Vec::new();
        push_all(&mut args, &compiler.words[1..]);
        compile_args(&mut args, &compiler.family, env.crt_static, &core, &compiler.flags, &unit, &object);
        compiles.push(Compile { log: unit.with_extension("log"), unit, args });
        objects.push(object);
    }
    if let Err(failed) = run_compilers(&compiler.words[0], &compiler.tool_env, &compiles, jobserver, granted) {
        let log = match fs::read_to_string(&failed.log) {
            Ok(log) => log,
            Err(_) => String::new(),
        };
        fail(&[&compile_failure(
            &compiler.setting,
            &failed.unit.to_string_lossy(),
            &failed.log.to_string_lossy(),
            &log,
            env.cxxflags.as_ref(),
            &env.host,
        )]);
    }
    objects
}

/// Archives the objects into the static library the proc macro links.
fn archive(env: &Env, compiler: &Compiler, objects: &[PathBuf]) {
    let ar = match given(&env.ar) {
        Some(setting) => Setting { value: setting.value.clone(), var: setting.var.clone() },
        None => Setting { value: default_archiver(env, compiler), var: None },
    };
    let words = resolved(tool_words("the archiver", &ar), &compiler.tool_env);
    let archive = env.out_dir.join(if compiler.msvc { "welm_core.lib" } else { "libwelm_core.a" });
    let _ = fs::remove_file(&archive);
    let mut args = Vec::new();
    push_all(&mut args, &words[1..]);
    archive_args(&mut args, compiler.msvc, &archive, objects);
    match command(&words[0], &args, &compiler.tool_env).output() {
        Err(e) => fail(&[
            "cannot run ",
            &named("the archiver", &ar),
            ": ",
            &e.to_string(),
            "; install binutils (or the Visual Studio C++ tools on Windows) or set AR",
        ]),
        Ok(out) if !out.status.success() => fail(&[&named("the archiver", &ar), " failed:\n", &printed(&out)]),
        Ok(_) => {}
    }
}

/// `ar`, or for cl-style compilers the lib.exe beside cl.exe (Visual
/// Studio keeps the tools for one target together), llvm-lib beside
/// clang-cl when no lib.exe is there (an LLVM installation alone), else
/// lib.exe from PATH.
fn default_archiver(env: &Env, compiler: &Compiler) -> String {
    if !compiler.msvc {
        return "ar".to_string();
    }
    let program = &compiler.words[0];
    if let Some(found) = beside(program, &compiler.tool_env, &env.path, "lib.exe") {
        return found;
    }
    if matches!(compiler.family, Family::ClangCl) {
        if let Some(found) = beside(program, &compiler.tool_env, &env.path, "llvm-lib.exe") {
            return found;
        }
    }
    "lib.exe".to_string()
}

/// What the proc macro links: the archive and the C++ runtime.
fn push_link_lines(out: &mut String, env: &Env, compiler: &Compiler) {
    let mut line = |parts: &[&str]| {
        out.push_str("cargo:");
        for part in parts {
            out.push_str(part);
        }
        out.push('\n');
    };
    line(&["rustc-link-search=native=", &env.out_dir.to_string_lossy()]);
    line(&["rustc-link-lib=static=welm_core"]);
    let host_os = platform(&env.host).1;
    let stdlib = env.cxxstdlib.as_ref().map(|setting| setting.value.trim());
    let words = &compiler.words;
    let runtime = cxx_runtime(stdlib, compiler.msvc, &compiler.kind, &words[1..], &compiler.flags, host_os);
    if let Some(runtime) = runtime {
        if runtime == "stdc++" && matches!(compiler.kind, Kind::Gcc) && host_os == "macos" {
            // A GCC from a package manager keeps its libstdc++ beside it,
            // where the system linker does not look.
            if let Some(dir) = runtime_dir(words, &compiler.flags) {
                line(&["rustc-link-search=native=", &dir.to_string_lossy()]);
            }
        }
        line(&["rustc-link-lib=", &runtime]);
    }
    if host_os == "linux" && !compiler.msvc {
        // A shared object on Linux may keep undefined symbols until it is
        // loaded; the proc macro must not, or a runtime that does not match
        // the objects would only show when the compiler fails to load it.
        line(&["rustc-link-arg=-Wl,--no-undefined"]);
    }
}

/// The parts of a text, joined.
pub fn joined(parts: &[&str]) -> String {
    let mut text = String::new();
    for part in parts {
        text.push_str(part);
    }
    text
}

/// Stops the build with a message joined from `parts`.
pub fn fail(parts: &[&str]) -> ! {
    let mut message = String::from("error: welm: ");
    for part in parts {
        message.push_str(part);
    }
    eprintln!("{}", message);
    std::process::exit(1);
}

/// Writes `text` to `path` unless the file holds it already: rewriting an
/// unchanged file would make every build look new.
pub fn write_file(path: &Path, text: &str) {
    if fs::read(path).ok().as_deref() == Some(text.as_bytes()) {
        return;
    }
    if let Err(e) = fs::write(path, text.as_bytes()) {
        fail(&["cannot write ", &path.to_string_lossy(), ": ", &e.to_string()]);
    }
}

/// The words as arguments, for the tests.
#[cfg(test)]
fn arguments(args: &[std::ffi::OsString]) -> Vec<String> {
    args.iter().map(|a| a.to_string_lossy().into_owned()).collect()
}

/// A list of words as the script keeps them.
#[cfg(test)]
fn words(list: &[&str]) -> Vec<String> {
    list.iter().map(|s| s.to_string()).collect()
}
