//! Which C++ compiler builds the core, with which of the user's flags, and
//! in which environment: the variables' choice or the platform default,
//! checked by running it once to build for the host.

use super::env::{given, Env, Setting};
use super::flags::{left_out_warning, without_instrumentation, Family};
#[cfg(windows)]
use super::msvc::{find_msvc, vcvars_env, INSTALL_MSVC};
use super::probe::{compiler_kind, is_cl_exe, is_msvc_style, probe_compiler, reported_target, same_platform};
use super::probe::{wrong_target_message, Kind};
use super::tools::{find_in_path, named, resolved, split_command, tool_words};
use super::{fail, joined};

pub struct Compiler {
    pub setting: Setting,
    /// Its command line, the program first.
    pub words: Vec<String>,
    /// The user's flags for it.
    pub flags: Vec<String>,
    /// The variables it needs beyond the script's own (Visual Studio's).
    pub tool_env: Vec<(String, String)>,
    /// Whether it takes cl.exe's options.
    pub msvc: bool,
    pub family: Family,
    pub kind: Kind,
    /// `cargo:warning` lines for the user's flags it is run without.
    pub warnings: String,
}

/// The compiler the variables name, else the platform's default, checked
/// to build for the host; stops the build with the fix when it does not.
pub fn find_compiler(env: &Env) -> Compiler {
    let host = &env.host;
    let msvc_host = host.ends_with("-msvc");
    let mut tool_env = Vec::new();
    let mut setting = match given(&env.cxx) {
        Some(setting) => Setting { value: setting.value.clone(), var: setting.var.clone() },
        None if msvc_host => {
            let (cl, vars) = find_msvc(env);
            tool_env = vars;
            Setting { value: cl, var: None }
        }
        None => Setting { value: default_compiler(env), var: None },
    };
    let (mut words, words_left_out) = without_instrumentation(&tool_words("the C++ compiler", &setting));
    let (flags, flags_left_out) = match &env.cxxflags {
        Some(flags) => without_instrumentation(&split_command(&flags.value)),
        None => (Vec::new(), Vec::new()),
    };
    let msvc = msvc_host && is_msvc_style(&words, &flags);
    if msvc && tool_env.is_empty() && !env.has_include {
        // A cl-style compiler named by CXX outside a developer prompt:
        // cl.exe needs Visual Studio's environment for its headers and
        // libraries; clang-cl finds Visual Studio itself, and takes the
        // environment when there is one.
        match vcvars_env(env) {
            Ok((_, vars)) => tool_env = vars,
            Err(reason) if is_cl_exe(&words) => fail(&[
                &named("the C++ compiler", &setting),
                " needs Visual Studio's environment (INCLUDE, LIB) outside a Developer Command Prompt, and ",
                &reason,
                ". ",
                INSTALL_MSVC,
            ]),
            Err(_) => {}
        }
    }
    words = resolved(words, &tool_env);
    // Flags for the user's own code that a proc macro cannot carry: the
    // core is built without them, as said once.
    let mut warnings = String::new();
    push_warning(&mut warnings, &words_left_out, &setting);
    if let Some(flags) = &env.cxxflags {
        push_warning(&mut warnings, &flags_left_out, flags);
    }

    let mut probe = probe_compiler(&setting, &words, &flags, msvc, &tool_env, &env.out_dir);
    if let Some(builds_for) = wrong_target(host, &probe) {
        let message = wrong_target_message(&setting, &builds_for, host);
        if !msvc || setting.var.is_some() {
            fail(&[&message]);
        }
        // The cl.exe of a developer prompt for another architecture (a
        // cross build's): Visual Studio's own tools for the host instead.
        match vcvars_env(env) {
            Ok((cl, vars)) => {
                tool_env = vars;
                setting = Setting { value: cl.clone(), var: None };
                words = vec![cl];
                probe = probe_compiler(&setting, &words, &flags, msvc, &tool_env, &env.out_dir);
                if let Some(builds_for) = wrong_target(host, &probe) {
                    fail(&[&wrong_target_message(&setting, &builds_for, host)]);
                }
            }
            Err(reason) => fail(&[
                &message,
                ", or run cargo from a Developer Command Prompt for ",
                host,
                ": cl.exe on PATH is the prompt's, and for the host ",
                &reason,
            ]),
        }
    }
    let kind = compiler_kind(&probe);
    let family = match (msvc, &kind) {
        (false, _) => Family::Gnu,
        (true, Kind::Clang) => Family::ClangCl,
        (true, _) => Family::Cl,
    };
    Compiler { setting, words, flags, tool_env, msvc, family, kind, warnings }
}

fn push_warning(warnings: &mut String, left_out: &[String], setting: &Setting) {
    if let (false, Some(var)) = (left_out.is_empty(), &setting.var) {
        warnings.push_str("cargo:warning=");
        warnings.push_str(&left_out_warning(left_out, var));
        warnings.push('\n');
    }
}

/// The target a probe names, when objects for it do not link on `host`.
fn wrong_target(host: &str, probe: &str) -> Option<String> {
    let builds_for = reported_target(probe)?;
    if same_platform(host, &builds_for) {
        None
    } else {
        Some(builds_for)
    }
}

/// The first of the compilers C/C++ build helpers try on PATH.
fn default_compiler(env: &Env) -> String {
    for name in &["c++", "g++", "clang++"] {
        if find_in_path(name, &env.path).is_some() {
            return name.to_string();
        }
    }
    fail(&["no C++ compiler found: tried `c++`, `g++` and `clang++` on PATH. \
         Install a C++17 compiler (g++ or clang++, for example `apt-get install g++`) \
         or set CXX (HOST_CXX in a cross build) to one"])
}

/// The message for a failed compile: where the flags came from when the
/// user gave some, and the compiler's first lines (a wrong flag can make
/// it print thousands), the rest left in the log.
pub fn compile_failure(
    compiler: &Setting,
    unit: &str,
    log_path: &str,
    log: &str,
    flags: Option<&Setting>,
    host: &str,
) -> String {
    const SHOWN: usize = 20;
    let compiler = named("the C++ compiler", compiler);
    let mut message = if super::probe::has(log, "c++17") || super::probe::has(log, "string_view") {
        // An older compiler that does not know the standard, or whose
        // library lacks it.
        joined(&[
            &compiler,
            " cannot compile C++17, which the core needs: set CXX to a newer compiler \
             (GCC 8, Clang 7, Visual Studio 2019 or later) and HOST_CXX in a cross build; its output on ",
            unit,
            ":\n",
        ])
    } else {
        joined(&[&compiler, " failed on ", unit, ":\n"])
    };
    let mut lines = 0;
    for line in log.lines() {
        if lines < SHOWN {
            message.push_str(line);
            message.push('\n');
        }
        lines += 1;
    }
    if lines > SHOWN {
        message.push_str(&joined(&["... ", &(lines - SHOWN).to_string(), " more lines in ", log_path, "\n"]));
    }
    if let Some(flags) = flags {
        message.push_str(&joined(&[
            "(with the flags `",
            &flags.value,
            "` ",
            &super::tools::origin(flags),
            "; the core is built for the host, so a cross build sets the host's flags in HOST_CXXFLAGS or CXXFLAGS_",
            &super::env::underscored(host),
            ", which may be empty)",
        ]));
    }
    message
}

/// An MSVC host runs a build script compiled for Windows.
#[cfg(not(windows))]
fn find_msvc(_env: &Env) -> (String, Vec<(String, String)>) {
    fail(&["an MSVC host, but this build script was not compiled for Windows"])
}

#[cfg(not(windows))]
fn vcvars_env(_env: &Env) -> Result<(String, Vec<(String, String)>), String> {
    Err("this build script was not compiled for Windows".to_string())
}

#[cfg(not(windows))]
const INSTALL_MSVC: &str = "";

#[cfg(test)]
mod tests {
    use super::*;

    #[test]
    fn a_failed_compile_shows_its_first_lines_and_names_cxx17() {
        let cxx = Setting { value: "g++-6".into(), var: Some("CXX".into()) };
        let flags = Setting { value: "-march=armv8-a".into(), var: Some("CXXFLAGS".into()) };
        let (unit, log_path) = ("/out/unit0.cpp", "/out/unit0.log");
        let long: String = (1..=500).map(|n| format!("error {n}\n")).collect();
        let message = compile_failure(&cxx, unit, log_path, &long, Some(&flags), "x86_64-unknown-linux-gnu");
        assert!(message.starts_with("the C++ compiler `g++-6` (from CXX) failed on /out/unit0.cpp:\nerror 1\n"));
        assert!(message.contains(
            "error 20\n... 480 more lines in /out/unit0.log\n(with the flags `-march=armv8-a` from CXXFLAGS;"
        ));
        assert!(message.ends_with("CXXFLAGS_x86_64_unknown_linux_gnu, which may be empty)"), "{message}");
        assert!(message.lines().count() < 25, "{message}");
        let cases = [
            "g++-6: error: unrecognized command-line option '-std=c++17'; did you mean '-std=c++1z'?",
            "error: invalid value 'c++17' in '-std=c++17'",
            "core/tokens/token.h:12:8: error: 'string_view' in namespace 'std' does not name a type",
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
