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
//! The sources are spread over at most as many translation units as cargo
//! gives this build jobs (NUM_JOBS), balanced by a measured cost of each
//! source, and compiled in parallel, never more at once than the job tokens
//! cargo's jobserver hands out. Where the
//! jobserver cannot be polled (Windows, or a pipe jobserver on a Unix without
//! /proc) one compiler builds the whole core as one unit.

use std::env;
use std::ffi::OsString;
use std::fs::{self, File};
use std::io::{Read, Write};
use std::path::{Path, PathBuf};
use std::process::{Child, Command, Stdio};

/// Core sources that only the command-line tool and the tests use: the
/// macros receive tokens the compiler has already lexed, and print nothing.
const HOST_TOOLS_ONLY: &[&str] = &["lexer.cpp", "literal_lexer.cpp", "render.cpp"];

/// The flags that decide how the core is compiled, in groups (`gnu` and
/// `msvc` before the user's flags, `gnu-last` and `msvc-last` after them),
/// shared with the core's CMake build so that the tests build what ships.
const FLAGS: &str = include_str!("core/build_flags.txt");

/// A tool or value from the environment: its text and the variable it came
/// from (None: the platform default).
pub struct Setting {
    pub value: String,
    pub var: Option<String>,
}

fn main() {
    let host = env::var("HOST").unwrap_or_default();
    let manifest_dir = PathBuf::from(env::var_os("CARGO_MANIFEST_DIR").unwrap());
    let out_dir = PathBuf::from(env::var_os("OUT_DIR").unwrap());
    let core = manifest_dir.join("core");

    // Printed once the build is done: a failure then shows its message
    // alone, and a failed script runs again anyway.
    let mut rerun = String::from("cargo:rerun-if-changed=build.rs\ncargo:rerun-if-changed=core\n");
    rerun.push_str("cargo:rerun-if-env-changed=NUM_JOBS\n");
    let cxx_var = lookup("CXX", &host, &mut rerun);
    let flags_var = lookup("CXXFLAGS", &host, &mut rerun);
    let ar_var = lookup("AR", &host, &mut rerun);
    let stdlib_var = lookup("CXXSTDLIB", &host, &mut rerun);

    let msvc_host = host.ends_with("-msvc");
    let mut tool_env: Vec<(String, String)> = Vec::new();
    let cxx = match cxx_var {
        Some(setting) if !setting.value.trim().is_empty() => setting,
        _ if msvc_host => Setting { value: find_msvc(&host, &mut tool_env), var: None },
        _ => Setting { value: "c++".to_string(), var: None },
    };
    let cxx_words = tool_words("the C++ compiler", &cxx);
    let msvc = msvc_host && is_msvc_style(&cxx_words);
    if msvc && tool_env.is_empty() && env::var_os("INCLUDE").is_none() {
        // cl.exe named by CXX outside a developer prompt still needs the
        // Visual Studio environment for its headers and libraries.
        tool_env = vcvars_env(&host).unwrap_or_default();
    }
    let user_flags = match &flags_var {
        Some(flags) => split_command(&flags.value),
        None => Vec::new(),
    };

    let probe = probe_compiler(&cxx, &cxx_words, &user_flags, msvc, &tool_env);
    let kind = compiler_kind(&probe);
    if let Some(builds_for) = reported_target(&probe) {
        if !same_platform(&host, &builds_for) {
            fail(&wrong_target_message(&cxx, &builds_for, &host));
        }
    }

    let mut sources = Vec::new();
    collect_sources(&core, &mut sources);

    let mut jobserver = None;
    let mut jobs = 1;
    if let Some(auth) = jobserver_auth(&env::var("CARGO_MAKEFLAGS").unwrap_or_default()) {
        jobserver = open_jobserver(&auth);
        if jobserver.is_some() {
            if let Ok(Ok(n)) = env::var("NUM_JOBS").as_deref().map(str::parse::<usize>) {
                jobs = n;
            }
        }
    }
    let units = balanced_units(&sources, &out_dir, jobs);

    let mut crt_static = false;
    for feature in env::var("CARGO_CFG_TARGET_FEATURE").unwrap_or_default().split(',') {
        crt_static |= feature == "crt-static";
    }
    let mut compiles = Vec::new();
    let mut objects = Vec::new();
    for unit in &units {
        let object = unit.with_extension(if msvc { "obj" } else { "o" });
        let mut args = Vec::new();
        push_all(&mut args, &cxx_words[1..]);
        args.append(&mut compile_args(msvc, crt_static, &core, &user_flags, unit, &object));
        compiles.push(Compile { unit: unit.clone(), log: unit.with_extension("log"), args });
        objects.push(object);
    }
    if let Err(failed) = run_compilers(&cxx_words[0], &tool_env, &compiles, jobserver) {
        let log = fs::read_to_string(&failed.log).unwrap_or_default();
        let mut message = format!("{} failed on {}:\n{log}", named("the C++ compiler", &cxx), failed.unit.display());
        if let Some(flags) = &flags_var {
            message.push_str(&format!(
                "(with the flags `{}` {}; the core is built for the host, so a cross build sets the host's flags in HOST_CXXFLAGS or CXXFLAGS_{}, which may be empty)",
                flags.value,
                origin(flags),
                underscored(&host)
            ));
        }
        fail(&message);
    }

    let ar = match ar_var {
        Some(setting) if !setting.value.trim().is_empty() => setting,
        _ => Setting { value: (if msvc { "lib.exe" } else { "ar" }).to_string(), var: None },
    };
    let ar_words = tool_words("the archiver", &ar);
    let archive = out_dir.join(if msvc { "welm_core.lib" } else { "libwelm_core.a" });
    let _ = fs::remove_file(&archive);
    let mut command = Command::new(&ar_words[0]);
    command.args(&ar_words[1..]).args(archive_args(msvc, &archive, &objects));
    set_env(&mut command, &tool_env);
    match command.output() {
        Err(e) => fail(&format!(
            "cannot run {}: {e}; install binutils (or the Visual Studio C++ tools on Windows) or set AR",
            named("the archiver", &ar)
        )),
        Ok(out) if !out.status.success() => fail(&format!("{} failed:\n{}", named("the archiver", &ar), printed(&out))),
        Ok(_) => {}
    }

    print!("{rerun}");
    println!("cargo:rustc-link-search=native={}", out_dir.display());
    println!("cargo:rustc-link-lib=static=welm_core");
    let host_os = platform(&host).1;
    let stdlib = match &stdlib_var {
        Some(setting) => Some(setting.value.trim()),
        None => None,
    };
    let runtime = cxx_runtime(stdlib, msvc, kind, &cxx_words[1..], &user_flags, host_os);
    if let Some(runtime) = &runtime {
        if runtime == "stdc++" && matches!(kind, Kind::Gcc) && host_os == "macos" {
            // A GCC from a package manager keeps its libstdc++ beside it,
            // where the system linker does not look.
            if let Some(dir) = runtime_dir(&cxx_words, &user_flags) {
                println!("cargo:rustc-link-search=native={}", dir.display());
            }
        }
        println!("cargo:rustc-link-lib={runtime}");
    }
    if host_os == "linux" && !msvc {
        // A shared object on Linux may keep undefined symbols until it is
        // loaded; the proc macro must not, or a runtime that does not match
        // the objects would only show when the compiler fails to load it.
        println!("cargo:rustc-link-arg=-Wl,--no-undefined");
    }
}

// ---------------------------------------------------------------------------
// Reading the environment.

/// The variables that set `var` for a build on `host`, in the order they
/// are tried.
pub fn variable_names(var: &str, host: &str) -> [String; 4] {
    [format!("{var}_{host}"), format!("{var}_{}", underscored(host)), format!("HOST_{var}"), var.to_string()]
}

/// The first of `variable_names` that is set (an empty value counts);
/// asks cargo to run the script again when any of them changes.
pub fn lookup(var: &str, host: &str, rerun: &mut String) -> Option<Setting> {
    let mut found = None;
    for name in variable_names(var, host) {
        rerun.push_str(&format!("cargo:rerun-if-env-changed={name}\n"));
        if found.is_none() {
            if let Some(value) = env::var_os(&name) {
                found = Some(Setting { value: value.to_string_lossy().into_owned(), var: Some(name) });
            }
        }
    }
    found
}

/// A command line as words: the whole value when it names a file (a
/// Windows path with spaces), else split at white space, where single or
/// double quotes keep spaces inside a word. Backslashes are kept as they are.
pub fn command_words(value: &str) -> Vec<String> {
    let value = value.trim();
    if Path::new(value).is_file() {
        return vec![value.to_string()];
    }
    split_command(value)
}

pub fn split_command(value: &str) -> Vec<String> {
    let mut words = Vec::new();
    let mut word = String::new();
    let mut in_word = false;
    let mut quote = None;
    for c in value.chars() {
        match quote {
            Some(q) if c == q => quote = None,
            Some(_) => word.push(c),
            None if c == '"' || c == '\'' => {
                quote = Some(c);
                in_word = true;
            }
            None if c.is_whitespace() => {
                if in_word {
                    words.push(std::mem::take(&mut word));
                    in_word = false;
                }
            }
            None => {
                word.push(c);
                in_word = true;
            }
        }
    }
    if in_word {
        words.push(word);
    }
    words
}

pub fn origin(setting: &Setting) -> String {
    match &setting.var {
        Some(var) => format!("from {var}"),
        None => "the default".to_string(),
    }
}

/// A tool and where it came from, as messages name it:
/// "the archiver `ar` (the default)".
pub fn named(what: &str, tool: &Setting) -> String {
    format!("{what} `{}` ({})", tool.value, origin(tool))
}

/// A tool's command line as words; stops the build when there are none.
pub fn tool_words(what: &str, tool: &Setting) -> Vec<String> {
    let words = command_words(&tool.value);
    if words.is_empty() {
        fail(&format!("{} is an empty command line", named(what, tool)));
    }
    words
}

/// What a finished program printed, stdout then stderr.
pub fn printed(out: &std::process::Output) -> String {
    let mut text = String::from_utf8_lossy(&out.stdout).into_owned();
    text.push_str(&String::from_utf8_lossy(&out.stderr));
    text
}

/// A triple as a variable name takes it: `x86_64_unknown_linux_gnu`.
pub fn underscored(host: &str) -> String {
    swap_char(host, '-', '_')
}

/// `text` with every `from` turned into `to` (a loop: `str::replace`
/// costs this script's compile time more than its run time).
pub fn swap_char(text: &str, from: char, to: char) -> String {
    let mut out = String::with_capacity(text.len());
    for c in text.chars() {
        out.push(if c == from { to } else { c });
    }
    out
}

/// The part of `text` after the last `a` or `b` (all of it when neither
/// occurs).
pub fn after_last(text: &str, a: u8, b: u8) -> &str {
    let bytes = text.as_bytes();
    let mut start = bytes.len();
    while start > 0 && bytes[start - 1] != a && bytes[start - 1] != b {
        start -= 1;
    }
    &text[start..]
}

// ---------------------------------------------------------------------------
// What the compiler is and what it builds for.

// Compared and printed only by the tests: derives cost compile time.
#[derive(Clone, Copy)]
#[cfg_attr(test, derive(PartialEq, Debug))]
pub enum Kind {
    Gcc,
    Clang,
    AppleClang,
    Msvc,
    Unknown,
}

/// Whether the compiler of a command line (after wrappers such as sccache)
/// takes cl.exe's options: cl.exe itself or clang-cl.
pub fn is_msvc_style(words: &[String]) -> bool {
    for word in words {
        if word.starts_with('-') || word.starts_with('/') {
            break;
        }
        let stem = program_stem(word);
        if stem == "cl" || stem.starts_with("clang-cl") {
            return true;
        }
    }
    false
}

/// A program's file name without `.exe`, in lower case; a path may use
/// either slash, whatever the platform the script runs on.
pub fn program_stem(word: &str) -> String {
    let name = after_last(word, b'/', b'\\').to_ascii_lowercase();
    match name.strip_suffix(".exe") {
        Some(stem) => stem.to_string(),
        None => name,
    }
}

/// Runs the compiler once to learn what it is: `-v` for GCC and Clang
/// (both print `Target: <triple>`), `--version` for clang-cl, and cl.exe
/// alone, whose banner names the architecture it builds for.
pub fn probe_compiler(
    cxx: &Setting,
    words: &[String],
    flags: &[String],
    msvc: bool,
    tool_env: &[(String, String)],
) -> String {
    let mut command = Command::new(&words[0]);
    command.args(&words[1..]).stdin(Stdio::null());
    set_env(&mut command, tool_env);
    if !msvc {
        command.args(flags).arg("-v");
    } else if !is_plain_cl(words) {
        command.arg("--version");
    }
    match command.output() {
        Ok(out) => printed(&out),
        Err(e) => fail(&format!(
            "cannot run {}: {e}\n\
             Install a C++17 compiler (g++ or clang++, for example `apt-get install g++`; \
             on Windows Visual Studio or its Build Tools with the C++ workload) \
             or set CXX (HOST_CXX in a cross build) to one.",
            named("the C++ compiler", cxx)
        )),
    }
}

pub fn is_plain_cl(words: &[String]) -> bool {
    for word in words {
        if program_stem(word) == "cl" {
            return true;
        }
    }
    false
}

pub fn compiler_kind(probe: &str) -> Kind {
    if has(probe, "Apple clang version") || has(probe, "Apple LLVM version") {
        Kind::AppleClang
    } else if has(probe, "clang version") {
        Kind::Clang
    } else if has(probe, "gcc version") {
        Kind::Gcc
    } else if has(probe, "Microsoft (R) C/C++") {
        Kind::Msvc
    } else {
        Kind::Unknown
    }
}

/// The target triple a probe's output names, if any.
pub fn reported_target(probe: &str) -> Option<String> {
    for line in probe.lines() {
        if let Some(triple) = line.trim().strip_prefix("Target: ") {
            return Some(triple.trim().to_string());
        }
        if has(line, "Microsoft (R) C/C++") {
            // "... Compiler Version 19.38.33130 for x64"
            let arch = match after_last(line.trim(), b' ', b' ') {
                "x64" => "x86_64",
                "x86" | "80x86" => "i686",
                "ARM64" => "aarch64",
                "ARM" => "arm",
                _ => return None,
            };
            return Some(format!("{arch}-pc-windows-msvc"));
        }
    }
    None
}

/// A triple's architecture and operating system in one spelling for
/// compilers and Rust alike (`arm64`/`aarch64`, `amd64`/`x86_64`,
/// `darwin`/`macos`, `mingw32`/`windows`); the vendor does not matter.
pub fn platform(triple: &str) -> (&'static str, &'static str) {
    let (first, rest) = triple.split_once('-').unwrap_or((triple, ""));
    let arch = match first {
        "x86_64" | "amd64" | "x86_64h" => "x86_64",
        "i386" | "i486" | "i586" | "i686" | "x86" => "x86",
        a if a.starts_with("aarch64") || a.starts_with("arm64") => "aarch64",
        a if a.starts_with("arm") || a.starts_with("thumb") => "arm",
        a if a.starts_with("riscv64") => "riscv64",
        a if a.starts_with("riscv32") => "riscv32",
        "powerpc64le" | "ppc64le" => "powerpc64le",
        "powerpc64" | "ppc64" => "powerpc64",
        "powerpc" | "ppc" => "powerpc",
        "s390x" => "s390x",
        "loongarch64" => "loongarch64",
        "sparc64" | "sparcv9" => "sparc64",
        a if a.starts_with("mips64") => {
            if a.ends_with("el") {
                "mips64el"
            } else {
                "mips64"
            }
        }
        a if a.starts_with("mips") => {
            if a.ends_with("el") {
                "mipsel"
            } else {
                "mips"
            }
        }
        _ => "other",
    };
    const SYSTEMS: &[(&str, &str)] = &[
        ("android", "android"),
        ("linux", "linux"),
        ("ios", "ios"),
        ("tvos", "tvos"),
        ("watchos", "watchos"),
        ("visionos", "visionos"),
        ("darwin", "macos"),
        ("macos", "macos"),
        ("windows", "windows"),
        ("mingw", "windows"),
        ("cygwin", "windows"),
        ("freebsd", "freebsd"),
        ("openbsd", "openbsd"),
        ("netbsd", "netbsd"),
        ("dragonfly", "dragonfly"),
        ("solaris", "solaris"),
        ("illumos", "solaris"),
        ("haiku", "haiku"),
        ("fuchsia", "fuchsia"),
        ("hurd", "hurd"),
    ];
    for (word, os) in SYSTEMS {
        if has(rest, word) {
            return (arch, os);
        }
    }
    (arch, "other")
}

/// Whether objects for `compiler` (a compiler's triple) link into a
/// program for `host` (a Rust triple): the same architecture and system,
/// and on Windows the same toolchain (MSVC or MinGW).
pub fn same_platform(host: &str, compiler: &str) -> bool {
    let (host_arch, host_os) = platform(host);
    let (arch, os) = platform(compiler);
    if arch != host_arch && arch != "other" && host_arch != "other" {
        return false;
    }
    if os != host_os && os != "other" && host_os != "other" {
        return false;
    }
    host_os != "windows" || host.ends_with("-msvc") == has(compiler, "msvc")
}

pub fn wrong_target_message(cxx: &Setting, builds_for: &str, host: &str) -> String {
    let under = underscored(host);
    let fix = match cxx.var.as_deref() {
        Some(var) if var.starts_with("CXX_") || var == "HOST_CXX" => format!("set {var} to a C++ compiler for {host}"),
        Some(_) => format!("set HOST_CXX (or CXX_{under}) to a C++ compiler for {host}, for example HOST_CXX=c++"),
        None => format!("install a C++ compiler for {host} and set HOST_CXX (or CXX_{under}) to it"),
    };
    format!(
        "{} builds for {builds_for}, but welm is a proc macro, which runs inside rustc \
         on the host ({host}), also in a cross build; {fix}",
        named("the C++ compiler", cxx)
    )
}

/// The C++ runtime to link (a `rustc-link-lib` value), None for none:
/// `CXXSTDLIB` when set (empty: none), none for cl.exe, else what the
/// compiler and its flags use.
pub fn cxx_runtime(
    stdlib: Option<&str>,
    msvc: bool,
    kind: Kind,
    cxx_args: &[String],
    flags: &[String],
    host_os: &str,
) -> Option<String> {
    if let Some(lib) = stdlib {
        return if lib.is_empty() { None } else { Some(lib.to_string()) };
    }
    if msvc || matches!(kind, Kind::Msvc) {
        return None;
    }
    // The last -stdlib= decides, as it does for the compiler.
    let mut chosen = None;
    for list in [cxx_args, flags] {
        for flag in list {
            if let Some(lib) = flag.strip_prefix("-stdlib=") {
                chosen = Some(lib);
            }
        }
    }
    let lib = match (chosen, kind) {
        (Some("libc++"), _) => "c++",
        (Some("libstdc++"), _) => "stdc++",
        (_, Kind::Gcc) => "stdc++",
        (_, Kind::AppleClang) => "c++",
        _ => match host_os {
            "macos" | "ios" | "tvos" | "watchos" | "visionos" | "freebsd" | "openbsd" => "c++",
            "android" => "c++_shared",
            _ => "stdc++",
        },
    };
    Some(lib.to_string())
}

/// The directory of the compiler's own libstdc++ (GCC on macOS).
#[cfg(target_os = "macos")]
pub fn runtime_dir(words: &[String], flags: &[String]) -> Option<PathBuf> {
    let out =
        Command::new(&words[0]).args(&words[1..]).args(flags).arg("-print-file-name=libstdc++.dylib").output().ok()?;
    let path = PathBuf::from(String::from_utf8_lossy(&out.stdout).trim());
    if path.is_absolute() {
        path.parent().map(Path::to_path_buf)
    } else {
        None
    }
}

#[cfg(not(target_os = "macos"))]
pub fn runtime_dir(_words: &[String], _flags: &[String]) -> Option<PathBuf> {
    None
}

// ---------------------------------------------------------------------------
// Command lines.

/// The arguments of one compile (after the compiler's own words).
pub fn compile_args(
    msvc: bool,
    crt_static: bool,
    core: &Path,
    flags: &[String],
    source: &Path,
    object: &Path,
) -> Vec<OsString> {
    let mut args: Vec<OsString> = Vec::new();
    if msvc {
        args.push("/nologo".into());
        push_all(&mut args, &flag_group("msvc"));
        args.push("/c".into());
        // The C runtime Rust links: the DLL one unless crt-static.
        args.push((if crt_static { "/MT" } else { "/MD" }).into());
        args.push("/I".into());
        args.push(core.into());
        push_all(&mut args, flags);
        push_all(&mut args, &flag_group("msvc-last"));
        args.push(source.into());
        let mut out = OsString::from("/Fo");
        out.push(object);
        args.push(out);
    } else {
        push_all(&mut args, &flag_group("gnu"));
        args.push("-c".into());
        args.push("-I".into());
        args.push(core.into());
        push_all(&mut args, flags);
        push_all(&mut args, &flag_group("gnu-last"));
        args.push(source.into());
        args.push("-o".into());
        args.push(object.into());
    }
    args
}

/// The flags of one group of FLAGS: the words after its name, on every line
/// that starts with it (`#` lines are comments, as no group name starts so).
pub fn flag_group(group: &str) -> Vec<&'static str> {
    let mut flags = Vec::new();
    for line in FLAGS.lines() {
        if let Some(rest) = line.strip_prefix(group) {
            if rest.starts_with(' ') {
                for flag in rest.split_whitespace() {
                    flags.push(flag);
                }
            }
        }
    }
    flags
}

pub fn push_all<S: AsRef<str>>(args: &mut Vec<OsString>, words: &[S]) {
    for word in words {
        args.push(word.as_ref().into());
    }
}

pub fn set_env(command: &mut Command, vars: &[(String, String)]) {
    for (key, value) in vars {
        command.env(key, value);
    }
}

/// Whether `needle` occurs in `haystack` (a plain loop: `str::contains`
/// costs this script's compile time more than its run time).
pub fn has(haystack: &str, needle: &str) -> bool {
    let (hay, needle) = (haystack.as_bytes(), needle.as_bytes());
    let mut at = 0;
    while at + needle.len() <= hay.len() {
        if &hay[at..at + needle.len()] == needle {
            return true;
        }
        at += 1;
    }
    false
}

pub fn archive_args(msvc: bool, archive: &Path, objects: &[PathBuf]) -> Vec<OsString> {
    let mut args: Vec<OsString> = Vec::new();
    if msvc {
        args.push("/nologo".into());
        let mut out = OsString::from("/OUT:");
        out.push(archive);
        args.push(out);
    } else {
        args.push("crs".into());
        args.push(archive.into());
    }
    for object in objects {
        args.push(object.into());
    }
    args
}

// ---------------------------------------------------------------------------
// Finding cl.exe.

/// cl.exe from PATH (a developer prompt), else from the newest Visual Studio
/// with the C++ tools, whose environment then goes into `tool_env`. Only
/// compiled on Windows, to keep the script quick to compile elsewhere.
#[cfg(windows)]
pub fn find_msvc(host: &str, tool_env: &mut Vec<(String, String)>) -> String {
    let path = env::var_os("PATH").unwrap_or_default();
    if let Some(cl) = find_in_path("cl.exe", &path) {
        return cl.display().to_string();
    }
    if let Some(vars) = vcvars_env(host) {
        let path = vars.iter().find(|(k, _)| k.to_ascii_uppercase() == "PATH").map(|(_, v)| OsString::from(v));
        if let Some(cl) = path.and_then(|p| find_in_path("cl.exe", &p)) {
            *tool_env = vars;
            return cl.display().to_string();
        }
    }
    fail(
        "no C++ compiler found: cl.exe is not on PATH and vswhere finds no Visual Studio with the C++ tools. \
         Install Visual Studio or its Build Tools with the \"Desktop development with C++\" workload, \
         run cargo from a Developer Command Prompt, or set CXX to a C++ compiler",
    )
}

#[cfg(not(windows))]
pub fn find_msvc(_host: &str, _tool_env: &mut Vec<(String, String)>) -> String {
    fail("an MSVC host, but this build script was not compiled for Windows")
}

#[cfg(windows)]
pub fn find_in_path(name: &str, path: &OsString) -> Option<PathBuf> {
    env::split_paths(path).map(|dir| dir.join(name)).find(|p| p.is_file())
}

/// The environment that Visual Studio's vcvarsall.bat sets up for `host`.
#[cfg(windows)]
pub fn vcvars_env(host: &str) -> Option<Vec<(String, String)>> {
    let arch = vcvars_arch(host)?;
    let program_files = env::var_os("ProgramFiles(x86)").or_else(|| env::var_os("ProgramFiles"))?;
    let vswhere = Path::new(&program_files).join("Microsoft Visual Studio").join("Installer").join("vswhere.exe");
    let component = if arch == "arm64" {
        "Microsoft.VisualStudio.Component.VC.Tools.ARM64"
    } else {
        "Microsoft.VisualStudio.Component.VC.Tools.x86.x64"
    };
    let out = Command::new(vswhere)
        .args(["-latest", "-products", "*", "-requires", component, "-property", "installationPath"])
        .output()
        .ok()?;
    let install = String::from_utf8_lossy(&out.stdout).lines().next()?.trim().to_string();
    if install.is_empty() {
        return None;
    }
    let bat = Path::new(&install).join("VC").join("Auxiliary").join("Build").join("vcvarsall.bat");
    let text = run_vcvars(&bat, arch)?;
    let vars = parse_set_output(&text);
    if vars.is_empty() {
        None
    } else {
        Some(vars)
    }
}

#[cfg(windows)]
pub fn run_vcvars(bat: &Path, arch: &str) -> Option<String> {
    use std::os::windows::process::CommandExt;
    // cmd.exe reads its own quoting: the whole command in one pair of quotes.
    let out = Command::new("cmd").raw_arg(format!("/c \"\"{}\" {arch} >nul && set\"", bat.display())).output().ok()?;
    if out.status.success() {
        Some(String::from_utf8_lossy(&out.stdout).into_owned())
    } else {
        None
    }
}

#[cfg(not(windows))]
pub fn vcvars_env(_host: &str) -> Option<Vec<(String, String)>> {
    None
}

/// vcvarsall.bat's argument for a native toolchain on `host`. This and
/// `parse_set_output` are compiled for Windows and for the tests only.
#[cfg(any(windows, test))]
pub fn vcvars_arch(host: &str) -> Option<&'static str> {
    match platform(host).0 {
        "x86_64" => Some("x64"),
        "x86" => Some("x86"),
        "aarch64" => Some("arm64"),
        _ => None,
    }
}

/// The `KEY=VALUE` lines that `set` prints (cmd's `=C:=C:\` entries left out).
#[cfg(any(windows, test))]
pub fn parse_set_output(text: &str) -> Vec<(String, String)> {
    let mut vars = Vec::new();
    for line in text.lines() {
        let line = line.trim_end_matches('\r');
        match line.find('=') {
            Some(at) if at > 0 => vars.push((line[..at].to_string(), line[at + 1..].to_string())),
            _ => {}
        }
    }
    vars
}

// ---------------------------------------------------------------------------
// Compiling in parallel through cargo's jobserver.

pub struct Compile {
    pub unit: PathBuf,
    pub log: PathBuf,
    pub args: Vec<OsString>,
}

#[cfg_attr(test, derive(PartialEq, Debug))]
pub enum JobserverAuth {
    Fds(usize, usize),
    Fifo(String),
}

/// The jobserver that `CARGO_MAKEFLAGS` names (the last one wins, as in make).
pub fn jobserver_auth(makeflags: &str) -> Option<JobserverAuth> {
    let mut value = None;
    for word in makeflags.split_whitespace() {
        if let Some(v) = word.strip_prefix("--jobserver-auth=") {
            value = Some(v);
        } else if let Some(v) = word.strip_prefix("--jobserver-fds=") {
            value = Some(v);
        }
    }
    let value = value?;
    if let Some(path) = value.strip_prefix("fifo:") {
        return Some(JobserverAuth::Fifo(path.to_string()));
    }
    let (read, write) = value.split_once(',')?;
    Some(JobserverAuth::Fds(read.parse().ok()?, write.parse().ok()?))
}

/// The jobserver's read and write ends, the read end non-blocking, so the
/// script can wait for tokens and for its compilers in one loop. A pipe's
/// inherited descriptors are opened again through /proc (a description of
/// our own: cargo's stays blocking); elsewhere only a fifo can be opened.
#[cfg(unix)]
pub fn open_jobserver(auth: &JobserverAuth) -> Option<(File, File)> {
    use std::os::unix::fs::{FileTypeExt, OpenOptionsExt};
    let nonblock = o_nonblock()?;
    let (read_path, write_path) = match auth {
        JobserverAuth::Fifo(path) => (PathBuf::from(path), PathBuf::from(path)),
        JobserverAuth::Fds(r, w) if cfg!(any(target_os = "linux", target_os = "android")) => {
            (PathBuf::from(format!("/proc/self/fd/{r}")), PathBuf::from(format!("/proc/self/fd/{w}")))
        }
        JobserverAuth::Fds(..) => return None,
    };
    let read = fs::OpenOptions::new().read(true).custom_flags(nonblock).open(read_path).ok()?;
    if !read.metadata().ok()?.file_type().is_fifo() {
        return None;
    }
    let write = fs::OpenOptions::new().write(true).custom_flags(nonblock).open(write_path).ok()?;
    Some((read, write))
}

#[cfg(not(unix))]
pub fn open_jobserver(_auth: &JobserverAuth) -> Option<(File, File)> {
    None
}

#[cfg(unix)]
pub fn o_nonblock() -> Option<i32> {
    if cfg!(any(target_os = "linux", target_os = "android")) {
        if cfg!(any(target_arch = "mips", target_arch = "mips64")) {
            Some(0x80)
        } else if cfg!(any(target_arch = "sparc", target_arch = "sparc64")) {
            Some(0x4000)
        } else {
            Some(0o4000)
        }
    } else if cfg!(any(
        target_os = "macos",
        target_os = "ios",
        target_os = "freebsd",
        target_os = "openbsd",
        target_os = "netbsd",
        target_os = "dragonfly"
    )) {
        Some(4)
    } else if cfg!(any(target_os = "illumos", target_os = "solaris")) {
        Some(0x80)
    } else {
        None
    }
}

/// Runs the compiles, as many at once as job tokens are held: the one every
/// build script holds, plus one byte read from the jobserver per extra
/// compiler, written back as soon as it is not needed. Without a jobserver,
/// one at a time. Returns the first compile that failed.
pub fn run_compilers<'a>(
    program: &str,
    tool_env: &[(String, String)],
    compiles: &'a [Compile],
    mut jobserver: Option<(File, File)>,
) -> Result<(), &'a Compile> {
    let mut tokens: Vec<u8> = Vec::new();
    let mut running: Vec<(&Compile, Child)> = Vec::new();
    let mut next = 0;
    let mut failed = None;
    loop {
        let mut i = 0;
        while i < running.len() {
            match running[i].1.try_wait() {
                Ok(None) => i += 1,
                done => {
                    let (compile, _) = running.swap_remove(i);
                    if !matches!(done, Ok(Some(status)) if status.success()) && failed.is_none() {
                        failed = Some(compile);
                    }
                }
            }
        }
        if failed.is_some() {
            next = compiles.len();
            for (_, child) in &mut running {
                let _ = child.kill();
                let _ = child.wait();
            }
            running.clear();
        }
        let wanted = running.len() + compiles.len() - next;
        while tokens.len() + 1 > wanted.max(1) {
            let byte = tokens.pop().unwrap();
            if let Some((_, write)) = &mut jobserver {
                let _ = write.write(&[byte]);
            }
        }
        if wanted == 0 {
            break;
        }
        let mut started = false;
        while next < compiles.len() {
            if running.len() > tokens.len() {
                let mut byte = [0u8];
                let got = match &mut jobserver {
                    Some((read, _)) => read.read(&mut byte),
                    None => Ok(0),
                };
                if !matches!(got, Ok(1)) {
                    break;
                }
                tokens.push(byte[0]);
            }
            let compile = &compiles[next];
            next += 1;
            started = true;
            match spawn_compile(program, tool_env, compile) {
                Ok(child) => running.push((compile, child)),
                Err(e) => {
                    let _ = fs::write(&compile.log, format!("cannot run `{program}`: {e}\n"));
                    failed = Some(compile);
                    break;
                }
            }
        }
        if !started {
            std::thread::sleep(std::time::Duration::from_millis(5));
        }
    }
    match failed {
        Some(compile) => Err(compile),
        None => Ok(()),
    }
}

/// One compiler; what it prints goes to its log file (cl.exe writes its
/// errors to stdout), read only when it fails.
pub fn spawn_compile(program: &str, tool_env: &[(String, String)], compile: &Compile) -> std::io::Result<Child> {
    let log = File::create(&compile.log)?;
    let mut command = Command::new(program);
    command.args(&compile.args).stdin(Stdio::null()).stdout(log.try_clone()?).stderr(log);
    set_env(&mut command, tool_env);
    command.spawn()
}

// ---------------------------------------------------------------------------
// Sources and translation units.

/// What compiling each core source costs beyond the headers that every
/// unit reads anyway: CPU milliseconds at -O1 (g++ 12, x86_64), measured
/// one file at a time. Looked up by file name, so a source may move between
/// folders; a source not listed is estimated from its size.
pub const SOURCE_COSTS: &[(&str, u64)] = &[
    ("static_constructor.cpp", 410),
    ("parser.cpp", 340),
    ("c_api.cpp", 330),
    ("parser_attributes.cpp", 300),
    ("ident.cpp", 230),
    ("parser_items.cpp", 200),
    ("static_type.cpp", 180),
    ("parser_types.cpp", 150),
    ("entry_points.cpp", 120),
    ("destructor.cpp", 110),
    ("compile_error.cpp", 70),
    ("derive_ident.cpp", 60),
    ("expression.cpp", 50),
    ("item_checks.cpp", 50),
    ("expand.cpp", 30),
    ("function_again.cpp", 30),
    ("function_constructor.cpp", 30),
    ("constructor_sections.cpp", 20),
    ("keywords.cpp", 20),
    ("item_attributes.cpp", 20),
    ("retention.cpp", 20),
    ("string_literal.cpp", 20),
    ("target_guard.cpp", 20),
    ("targets.cpp", 20),
    ("text_sections.cpp", 20),
    ("token_builder.cpp", 20),
];
/// The estimate for a source not in SOURCE_COSTS, per KiB of source.
const COST_PER_KIB: u64 = 25;

/// The estimated cost of compiling `source` (see SOURCE_COSTS).
pub fn source_cost(source: &Path) -> u64 {
    let name = match source.file_name() {
        Some(name) => name.to_str().unwrap_or(""),
        None => "",
    };
    for i in 0..SOURCE_COSTS.len() {
        if name == SOURCE_COSTS[i].0 {
            return SOURCE_COSTS[i].1;
        }
    }
    match fs::metadata(source) {
        Ok(meta) => meta.len() * COST_PER_KIB / 1024,
        Err(_) => 0,
    }
}

/// Spreads the sources over translation units, files in `out_dir` that each
/// include some of them (the costliest source first, into the cheapest unit
/// so far), and returns those files. The build waits for the costliest
/// source anyway, and every unit reads its headers again: there are at most
/// as many units as it takes to keep the costliest source alone and each
/// other unit's sources within half its cost, and at most `jobs`. The core compiles as any such
/// grouping: its files share no internal names (CMake's unity build checks
/// it).
pub fn balanced_units(sources: &[PathBuf], out_dir: &Path, jobs: usize) -> Vec<PathBuf> {
    // costs[i]: the cost of sources[i]; units[i]: its unit, count while
    // not placed yet. A plain selection of the costliest source left, as
    // the sources are few.
    let mut costs = Vec::new();
    let (mut total, mut most) = (0, 1);
    for source in sources {
        let cost = source_cost(source);
        total += cost;
        if cost > most {
            most = cost;
        }
        costs.push(cost);
    }
    // The costliest source alone, the others in units of half its cost: a
    // unit's estimate is rough, and a unit that passes the costliest
    // source's is the one the build waits for.
    let half = (most / 2).max(1);
    let needed = 1 + ((total.saturating_sub(most) + half - 1) / half) as usize;
    let count = jobs.clamp(1, needed.min(sources.len()).max(1));
    let mut units = Vec::new();
    for _ in 0..sources.len() {
        units.push(count);
    }
    let mut totals = Vec::new();
    totals.resize(count, 0u64);
    for _ in 0..sources.len() {
        let mut costliest = usize::MAX;
        for i in 0..sources.len() {
            if units[i] == count && (costliest == usize::MAX || costs[i] > costs[costliest]) {
                costliest = i;
            }
        }
        let mut cheapest = 0;
        for u in 1..count {
            if totals[u] < totals[cheapest] {
                cheapest = u;
            }
        }
        totals[cheapest] += costs[costliest];
        units[costliest] = cheapest;
    }
    let mut paths = Vec::new();
    for u in 0..count {
        let mut text = String::new();
        for i in 0..sources.len() {
            if units[i] == u {
                let path = swap_char(&sources[i].display().to_string(), '\\', '/');
                text.push_str(&format!("#include \"{path}\"\n"));
            }
        }
        let unit = out_dir.join(format!("welm_core_unit{u}.cpp"));
        // Rewriting an unchanged file would make every build look new.
        let same = match fs::read_to_string(&unit) {
            Ok(old) => old == text,
            Err(_) => false,
        };
        if !same {
            if let Err(e) = fs::write(&unit, &text) {
                fail(&format!("cannot write {}: {e}", unit.display()));
            }
        }
        paths.push(unit);
    }
    paths
}

/// The core's sources under `dir`, kept in path order (directories list in
/// any order; the units must not change between builds). Inserted in place:
/// the sources are few, and `sort` costs this script's compile time.
pub fn collect_sources(dir: &Path, out: &mut Vec<PathBuf>) {
    let entries = match fs::read_dir(dir) {
        Ok(entries) => entries,
        Err(e) => fail(&format!("cannot read {}: {e}", dir.display())),
    };
    for entry in entries {
        let path = match entry {
            Ok(entry) => entry.path(),
            Err(_) => continue,
        };
        if path.is_dir() {
            collect_sources(&path, out);
            continue;
        }
        let name = match path.file_name() {
            Some(name) => name.to_str().unwrap_or(""),
            None => "",
        };
        let mut wanted = name.ends_with(".cpp") && !name.ends_with("_test.cpp");
        for tool_only in HOST_TOOLS_ONLY {
            wanted &= name != *tool_only;
        }
        if wanted {
            let mut at = out.len();
            while at > 0 && out[at - 1] > path {
                at -= 1;
            }
            out.insert(at, path);
        }
    }
}

pub fn fail(message: &str) -> ! {
    eprintln!("error: welm: {message}");
    std::process::exit(1);
}
