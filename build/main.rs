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
//! One module per job: `docs` writes the crate's documentation page,
//! `vars` reads the environment, `probe` asks the
//! compiler what it is, `msvc` finds Visual Studio (on Windows only),
//! `flags` writes the command lines, `units` groups the sources and
//! `jobserver` runs the compilers.

mod docs;
mod flags;
mod jobserver;
#[cfg(any(windows, test))]
mod msvc;
mod probe;
mod units;
mod vars;

use std::env;
use std::fs;
use std::path::{Path, PathBuf};
use std::process::Command;

use flags::{archive_args, compile_args, left_out_warning, push_all, without_instrumentation, Family};
use jobserver::{jobserver_auth, open_jobserver, run_compilers, take_tokens, Compile};
#[cfg(windows)]
use msvc::{find_msvc, vcvars_env, INSTALL_MSVC};
use probe::{compiler_kind, cxx_runtime, is_cl_exe, is_msvc_style, platform, probe_compiler, reported_target};
use probe::{runtime_dir, same_platform, wrong_target_message, Kind};
use units::{balanced_units, collect_sources};
use vars::{
    beside, find_in_path, has, lookup, named, on_tool_path, origin, printed, set_env, split_command, tool_words,
    underscored, Setting,
};

fn main() {
    let host = env::var("HOST").unwrap_or_default();
    let manifest_dir = PathBuf::from(env::var_os("CARGO_MANIFEST_DIR").unwrap());
    let out_dir = PathBuf::from(env::var_os("OUT_DIR").unwrap());
    let core = manifest_dir.join("core");

    // Printed once the build is done: a failure then shows its message
    // alone, and a failed script runs again anyway.
    let mut rerun = String::from("cargo:rerun-if-changed=build\ncargo:rerun-if-changed=core\n");
    rerun.push_str("cargo:rerun-if-changed=README.md\n");
    docs::write_crate_docs(&manifest_dir, &out_dir);
    rerun.push_str("cargo:rerun-if-env-changed=NUM_JOBS\n");
    let cxx_var = lookup("CXX", &host, &mut rerun);
    let flags_var = lookup("CXXFLAGS", &host, &mut rerun);
    let ar_var = lookup("AR", &host, &mut rerun);
    let stdlib_var = lookup("CXXSTDLIB", &host, &mut rerun);

    let msvc_host = host.ends_with("-msvc");
    if msvc_host {
        // What a developer prompt or vcvarsall.bat sets, which cl.exe reads.
        rerun.push_str("cargo:rerun-if-env-changed=INCLUDE\ncargo:rerun-if-env-changed=LIB\n");
        rerun.push_str("cargo:rerun-if-env-changed=VCINSTALLDIR\n");
    }
    let mut tool_env: Vec<(String, String)> = Vec::new();
    let mut cxx = match cxx_var {
        Some(setting) if !setting.value.trim().is_empty() => setting,
        _ if msvc_host => {
            let (cl, vars) = find_msvc(&host);
            tool_env = vars;
            Setting { value: cl, var: None }
        }
        _ => Setting { value: default_compiler(), var: None },
    };
    let (mut cxx_words, cxx_left_out) = without_instrumentation(&tool_words("the C++ compiler", &cxx));
    let (user_flags, flags_left_out) = match &flags_var {
        Some(flags) => without_instrumentation(&split_command(&flags.value)),
        None => (Vec::new(), Vec::new()),
    };
    let msvc = msvc_host && is_msvc_style(&cxx_words, &user_flags);
    if msvc && tool_env.is_empty() && env::var_os("INCLUDE").is_none() {
        // A cl-style compiler named by CXX outside a developer prompt:
        // cl.exe needs Visual Studio's environment for its headers and
        // libraries; clang-cl finds Visual Studio itself, and takes the
        // environment when there is one.
        match vcvars_env(&host) {
            Ok((_, vars)) => tool_env = vars,
            Err(reason) if is_cl_exe(&cxx_words) => fail(&format!(
                "{} needs Visual Studio's environment (INCLUDE, LIB) outside a Developer Command Prompt, \
                 and {reason}. {INSTALL_MSVC}",
                named("the C++ compiler", &cxx)
            )),
            Err(_) => {}
        }
    }
    if let Some(program) = on_tool_path(&cxx_words[0], &tool_env) {
        cxx_words[0] = program;
    }
    // Flags for the user's own code that a proc macro cannot carry: the
    // core is built without them, as said once.
    let mut warnings = String::new();
    for (left_out, setting) in [(&cxx_left_out, Some(&cxx)), (&flags_left_out, flags_var.as_ref())] {
        if let (false, Some(Setting { var: Some(var), .. })) = (left_out.is_empty(), setting) {
            warnings.push_str(&format!("cargo:warning={}\n", left_out_warning(left_out, var)));
        }
    }

    let mut probe = probe_compiler(&cxx, &cxx_words, &user_flags, msvc, &tool_env, &out_dir);
    let wrong_target = |probe: &str| reported_target(probe).filter(|builds_for| !same_platform(&host, builds_for));
    if let Some(builds_for) = wrong_target(&probe) {
        let mut message = wrong_target_message(&cxx, &builds_for, &host);
        if msvc && cxx.var.is_none() {
            // The cl.exe of a developer prompt for another architecture (a
            // cross build's): Visual Studio's own tools for the host instead.
            match vcvars_env(&host) {
                Ok((cl, vars)) => {
                    tool_env = vars;
                    cxx = Setting { value: cl.clone(), var: None };
                    cxx_words = vec![cl];
                    probe = probe_compiler(&cxx, &cxx_words, &user_flags, msvc, &tool_env, &out_dir);
                    if let Some(builds_for) = wrong_target(&probe) {
                        fail(&wrong_target_message(&cxx, &builds_for, &host));
                    }
                }
                Err(reason) => {
                    message.push_str(&format!(
                        ", or run cargo from a Developer Command Prompt for {host}: cl.exe on PATH is the \
                         prompt's, and for the host {reason}"
                    ));
                    fail(&message);
                }
            }
        } else {
            fail(&message);
        }
    }
    let kind = compiler_kind(&probe);
    let family = match (msvc, kind) {
        (false, _) => Family::Gnu,
        (true, Kind::Clang) => Family::ClangCl,
        (true, _) => Family::Cl,
    };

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
    // As many units as jobs the jobserver grants now, within NUM_JOBS: a
    // token it does not hand out at once is busy compiling something else,
    // where one unit more would only read the headers again.
    let granted = take_tokens(&mut jobserver, jobs.saturating_sub(1));
    let units = balanced_units(&sources, &core, &out_dir, 1 + granted.len());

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
        args.append(&mut compile_args(family, crt_static, &core, &user_flags, unit, &object));
        compiles.push(Compile { unit: unit.clone(), log: unit.with_extension("log"), args });
        objects.push(object);
    }
    if let Err(failed) = run_compilers(&cxx_words[0], &tool_env, &compiles, jobserver, granted) {
        let log = fs::read_to_string(&failed.log).unwrap_or_default();
        fail(&compile_failure(&cxx, &failed.unit, &failed.log, &log, flags_var.as_ref(), &host));
    }

    let ar = match ar_var {
        Some(setting) if !setting.value.trim().is_empty() => setting,
        _ => Setting { value: default_archiver(msvc, family, &cxx_words[0], &tool_env), var: None },
    };
    let mut ar_words = tool_words("the archiver", &ar);
    if let Some(program) = on_tool_path(&ar_words[0], &tool_env) {
        ar_words[0] = program;
    }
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

    print!("{rerun}{warnings}");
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

/// `ar`, or for cl-style compilers the lib.exe beside cl.exe (Visual
/// Studio keeps the tools for one target together), llvm-lib beside
/// clang-cl when no lib.exe is there (an LLVM installation alone), else
/// lib.exe from PATH.
fn default_archiver(msvc: bool, family: Family, compiler: &str, tool_env: &[(String, String)]) -> String {
    if !msvc {
        return "ar".to_string();
    }
    let mut names = vec!["lib.exe"];
    if family == Family::ClangCl {
        names.push("llvm-lib.exe");
    }
    for name in names {
        if let Some(found) = beside(compiler, tool_env, name) {
            return found;
        }
    }
    "lib.exe".to_string()
}

/// The first of the compilers C/C++ build helpers try on PATH.
fn default_compiler() -> String {
    const TRIED: [&str; 3] = ["c++", "g++", "clang++"];
    let path = env::var_os("PATH").unwrap_or_default();
    for name in TRIED {
        if find_in_path(name, &path).is_some() {
            return name.to_string();
        }
    }
    fail(
        "no C++ compiler found: tried `c++`, `g++` and `clang++` on PATH. \
         Install a C++17 compiler (g++ or clang++, for example `apt-get install g++`) \
         or set CXX (HOST_CXX in a cross build) to one",
    )
}

/// The message for a failed compile: where the flags came from when the
/// user gave some, and the compiler's first lines (a wrong flag can make
/// it print thousands), the rest left in the log.
fn compile_failure(
    cxx: &Setting,
    unit: &Path,
    log_path: &Path,
    log: &str,
    flags: Option<&Setting>,
    host: &str,
) -> String {
    const SHOWN: usize = 20;
    let compiler = named("the C++ compiler", cxx);
    let mut message = if has(log, "c++17") || has(log, "string_view") {
        // An older compiler that does not know the standard, or whose
        // library lacks it.
        format!(
            "{compiler} cannot compile C++17, which the core needs: set CXX to a newer compiler \
             (GCC 8, Clang 7, Visual Studio 2019 or later) and HOST_CXX in a cross build; its output on {}:\n",
            unit.display()
        )
    } else {
        format!("{compiler} failed on {}:\n", unit.display())
    };
    let lines: Vec<&str> = log.lines().collect();
    for line in lines.iter().take(SHOWN) {
        message.push_str(line);
        message.push('\n');
    }
    if lines.len() > SHOWN {
        message.push_str(&format!("... {} more lines in {}\n", lines.len() - SHOWN, log_path.display()));
    }
    if let Some(flags) = flags {
        message.push_str(&format!(
            "(with the flags `{}` {}; the core is built for the host, so a cross build sets the host's flags in \
             HOST_CXXFLAGS or CXXFLAGS_{}, which may be empty)",
            flags.value,
            origin(flags),
            underscored(host)
        ));
    }
    message
}

/// An MSVC host runs a build script compiled for Windows.
#[cfg(not(windows))]
fn find_msvc(_host: &str) -> (String, Vec<(String, String)>) {
    fail("an MSVC host, but this build script was not compiled for Windows")
}

#[cfg(not(windows))]
fn vcvars_env(_host: &str) -> Result<(String, Vec<(String, String)>), String> {
    Err("this build script was not compiled for Windows".to_string())
}

#[cfg(not(windows))]
const INSTALL_MSVC: &str = "";

pub fn fail(message: &str) -> ! {
    eprintln!("error: welm: {message}");
    std::process::exit(1);
}

/// A list of words as the script keeps them.
#[cfg(test)]
fn words(list: &[&str]) -> Vec<String> {
    list.iter().map(|s| s.to_string()).collect()
}

#[cfg(test)]
mod tests {
    use super::*;

    #[test]
    fn a_failed_compile_shows_its_first_lines_and_names_cxx17() {
        let cxx = Setting { value: "g++-6".into(), var: Some("CXX".into()) };
        let flags = Setting { value: "-march=armv8-a".into(), var: Some("CXXFLAGS".into()) };
        let (unit, log_path) = (Path::new("/out/unit0.cpp"), Path::new("/out/unit0.log"));
        let long: String = (1..=500).map(|n| format!("error {n}\n")).collect();
        let message = compile_failure(&cxx, unit, log_path, &long, Some(&flags), "x86_64-unknown-linux-gnu");
        assert!(message.starts_with("the C++ compiler `g++-6` (from CXX) failed on /out/unit0.cpp:\nerror 1\n"));
        assert!(message.contains(
            "error 20\n... 480 more lines in /out/unit0.log\n(with the flags `-march=armv8-a` from CXXFLAGS;"
        ));
        assert!(message.lines().count() < 25, "{message}");
        let cases = [
            "g++-6: error: unrecognized command-line option '-std=c++17'; did you mean '-std=c++1z'?",
            "error: invalid value 'c++17' in '-std=c++17'",
            "core/syntax/token.h:12:8: error: 'string_view' in namespace 'std' does not name a type",
        ];
        for log in cases {
            let message = compile_failure(&cxx, unit, log_path, log, None, "x86_64-unknown-linux-gnu");
            assert!(
                message.starts_with("the C++ compiler `g++-6` (from CXX) cannot compile C++17, which the core needs"),
                "{message}"
            );
            assert!(message.ends_with(&format!("{log}\n")), "{message}");
        }
    }
}
