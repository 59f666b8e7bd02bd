//! What the compiler is and what it builds for, learnt by running it once,
//! and the C++ runtime that goes with it.

use std::ffi::OsString;
use std::path::{Path, PathBuf};
use std::process::Command;

use super::env::{underscored, Setting};
use super::tools::{command, named, printed, push_all};
use super::{fail, joined};

// Compared and printed only by the tests: derives cost compile time.
#[cfg_attr(test, derive(PartialEq, Debug))]
pub enum Kind {
    Gcc,
    Clang,
    AppleClang,
    Msvc,
    Unknown,
}

/// Whether the compiler of a command line (after wrappers such as sccache)
/// takes cl.exe's options: cl.exe itself, clang-cl, or a clang driver told
/// `--driver-mode=cl` (the last driver mode in the words or the flags wins,
/// as it does for clang).
pub fn is_msvc_style(words: &[String], flags: &[String]) -> bool {
    let mut msvc = false;
    for word in words {
        if word.starts_with('-') || word.starts_with('/') {
            break;
        }
        let stem = program_stem(word);
        if stem == "cl" || stem.starts_with("clang-cl") {
            msvc = true;
            break;
        }
    }
    for list in &[words, flags] {
        for word in list.iter() {
            if let Some(mode) = word.strip_prefix("--driver-mode=") {
                msvc = mode == "cl";
            }
        }
    }
    msvc
}

/// Whether the compiler of a command line is cl.exe itself.
pub fn is_cl_exe(words: &[String]) -> bool {
    for word in words {
        if word.starts_with('-') || word.starts_with('/') {
            break;
        }
        if program_stem(word) == "cl" {
            return true;
        }
    }
    false
}

/// A program's file name without `.exe`, in lower case; a path may use
/// either slash, whatever the platform the script runs on.
fn program_stem(word: &str) -> String {
    let bytes = word.as_bytes();
    let mut start = bytes.len();
    while start > 0 && bytes[start - 1] != b'/' && bytes[start - 1] != b'\\' {
        start -= 1;
    }
    let name = word[start..].to_ascii_lowercase();
    match name.strip_suffix(".exe") {
        Some(stem) => stem.to_string(),
        None => name,
    }
}

/// What a cl-style compiler's preprocessor writes for the probe: the kind
/// and the target as words that no message language changes.
const CL_PROBE: &str =
    "#if defined(__clang__)\nwelm_probe_kind clang\n#elif defined(_MSC_VER)\nwelm_probe_kind msvc\n#endif\n\
#if defined(_M_ARM64EC)\nwelm_probe_target arm64ec-pc-windows-msvc\n\
#elif defined(_M_ARM64)\nwelm_probe_target aarch64-pc-windows-msvc\n\
#elif defined(_M_X64)\nwelm_probe_target x86_64-pc-windows-msvc\n\
#elif defined(_M_IX86)\nwelm_probe_target i686-pc-windows-msvc\n\
#elif defined(_M_ARM)\nwelm_probe_target thumbv7a-pc-windows-msvc\n#endif\n";

/// A command for a probe, whose output is read: in the C locale, so that
/// GCC and Clang print `Target:` and their version lines untranslated
/// (LANGUAGE would still pick gettext's language).
fn probe_command(program: &str, args: &[OsString], tool_env: &[(String, String)]) -> Command {
    let mut command = command(program, args, tool_env);
    command.env("LC_ALL", "C").env("LANG", "C").env_remove("LANGUAGE");
    command
}

/// Runs the compiler once to learn what it is: `-v` with the user's flags
/// for GCC and Clang (both print `Target: <triple>`), and for cl.exe and
/// clang-cl the preprocessor on a file in `out_dir` whose `#if`s name the
/// kind and the target, also with the user's flags (`/EP`: to stdout).
pub fn probe_compiler(
    cxx: &Setting,
    words: &[String],
    flags: &[String],
    msvc: bool,
    tool_env: &[(String, String)],
    out_dir: &Path,
) -> String {
    let mut args = Vec::new();
    push_all(&mut args, &words[1..]);
    if msvc {
        let source = out_dir.join("welm_probe.cpp");
        if let Err(e) = std::fs::write(&source, CL_PROBE) {
            fail(&["cannot write ", &source.to_string_lossy(), ": ", &e.to_string()]);
        }
        args.push(OsString::from("/nologo"));
        push_all(&mut args, flags);
        args.push(OsString::from("/EP"));
        args.push(source.into_os_string());
    } else {
        push_all(&mut args, flags);
        args.push(OsString::from("-v"));
    }
    let mut command = probe_command(&words[0], &args, tool_env);
    match command.output() {
        Ok(out) => printed(&out),
        Err(e) => fail(&[
            "cannot run ",
            &named("the C++ compiler", cxx),
            ": ",
            &e.to_string(),
            "\nInstall a C++17 compiler (g++ or clang++, for example `apt-get install g++`; \
             on Windows Visual Studio or its Build Tools with the C++ workload) \
             or set CXX (HOST_CXX in a cross build) to one.",
        ]),
    }
}

pub fn compiler_kind(probe: &str) -> Kind {
    for line in probe.lines() {
        match line.trim() {
            "welm_probe_kind clang" => return Kind::Clang,
            "welm_probe_kind msvc" => return Kind::Msvc,
            _ => {}
        }
    }
    if has(probe, "Apple clang version") || has(probe, "Apple LLVM version") {
        Kind::AppleClang
    } else if has(probe, "clang version") {
        Kind::Clang
    } else if has(probe, "gcc version") {
        Kind::Gcc
    } else {
        Kind::Unknown
    }
}

/// Whether `needle` occurs in a compiler's output (a plain loop:
/// `str::contains` costs this script's compile time more than its run time).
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

/// The target triple a probe's output names, if any.
pub fn reported_target(probe: &str) -> Option<String> {
    for line in probe.lines() {
        let line = line.trim();
        if let Some(triple) = line.strip_prefix("Target: ").or_else(|| line.strip_prefix("welm_probe_target ")) {
            return Some(triple.trim().to_string());
        }
    }
    None
}

/// A triple's architecture and operating system in one spelling for
/// compilers and Rust alike (`arm64`/`aarch64`, `amd64`/`x86_64`,
/// `darwin`/`macos`, `mingw32`/`windows`); the vendor does not matter.
pub fn platform(triple: &str) -> (&'static str, &'static str) {
    let (first, rest) = triple.split_once('-').unwrap_or((triple, ""));
    // A spelling, whether longer names that start with it are the same
    // architecture, and the architecture; the first that fits is taken.
    const ARCHITECTURES: &[(&str, bool, &str)] = &[
        ("x86_64", false, "x86_64"),
        ("amd64", false, "x86_64"),
        ("x86_64h", false, "x86_64"),
        ("i386", false, "x86"),
        ("i486", false, "x86"),
        ("i586", false, "x86"),
        ("i686", false, "x86"),
        ("x86", false, "x86"),
        ("aarch64", true, "aarch64"),
        ("arm64", true, "aarch64"),
        ("arm", true, "arm"),
        ("thumb", true, "arm"),
        ("riscv64", true, "riscv64"),
        ("riscv32", true, "riscv32"),
        ("powerpc64le", false, "powerpc64le"),
        ("ppc64le", false, "powerpc64le"),
        ("powerpc64", false, "powerpc64"),
        ("ppc64", false, "powerpc64"),
        ("powerpc", false, "powerpc"),
        ("ppc", false, "powerpc"),
        ("s390x", false, "s390x"),
        ("loongarch64", false, "loongarch64"),
        ("sparc64", false, "sparc64"),
        ("sparcv9", false, "sparc64"),
        ("mips64", true, "mips64"),
        ("mips", true, "mips"),
    ];
    let mut arch = "other";
    for (spelling, longer, name) in ARCHITECTURES {
        if first == *spelling || (*longer && first.starts_with(spelling)) {
            arch = name;
            break;
        }
    }
    // The little-endian MIPS spellings end in `el`.
    if first.ends_with("el") {
        arch = match arch {
            "mips64" => "mips64el",
            "mips" => "mipsel",
            other => other,
        };
    }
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
        Some(var) if var.starts_with("CXX_") || var == "HOST_CXX" => {
            joined(&["set ", var, " to a C++ compiler for ", host])
        }
        Some(_) => {
            joined(&["set HOST_CXX (or CXX_", &under, ") to a C++ compiler for ", host, ", for example HOST_CXX=c++"])
        }
        None => joined(&["install a C++ compiler for ", host, " and set HOST_CXX (or CXX_", &under, ") to it"]),
    };
    joined(&[
        &named("the C++ compiler", cxx),
        " builds for ",
        builds_for,
        ", but welm is a proc macro, which runs inside rustc on the host (",
        host,
        "), also in a cross build; ",
        &fix,
    ])
}

/// The C++ runtime to link (a `rustc-link-lib` value), None for none:
/// `CXXSTDLIB` when set (empty: none), none for cl.exe, else what the
/// compiler and its flags use.
pub fn cxx_runtime(
    stdlib: Option<&str>,
    msvc: bool,
    kind: &Kind,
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
    for list in &[cxx_args, flags] {
        for flag in list.iter() {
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
    let mut args = Vec::new();
    push_all(&mut args, &words[1..]);
    push_all(&mut args, flags);
    args.push(OsString::from("-print-file-name=libstdc++.dylib"));
    let out = probe_command(&words[0], &args, &[]).output().ok()?;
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

#[cfg(test)]
mod tests {
    use super::super::words;
    use super::*;

    #[test]
    fn compiler_triples_match_the_host_by_architecture_and_system() {
        let cases: &[(&str, &str, bool)] = &[
            ("x86_64-unknown-linux-gnu", "x86_64-linux-gnu", true),
            ("x86_64-unknown-linux-gnu", "x86_64-pc-linux-gnu", true),
            ("x86_64-unknown-linux-gnu", "x86_64-redhat-linux", true),
            ("x86_64-unknown-linux-musl", "x86_64-alpine-linux-musl", true),
            ("x86_64-unknown-linux-gnu", "aarch64-linux-gnu", false),
            ("x86_64-unknown-linux-gnu", "i686-linux-gnu", false),
            ("x86_64-unknown-linux-gnu", "x86_64-w64-mingw32", false),
            ("x86_64-unknown-linux-gnu", "x86_64-linux-android", false),
            ("aarch64-unknown-linux-gnu", "aarch64-linux-gnu", true),
            ("i686-unknown-linux-gnu", "i386-pc-linux-gnu", true),
            ("armv7-unknown-linux-gnueabihf", "arm-linux-gnueabihf", true),
            ("riscv64gc-unknown-linux-gnu", "riscv64-linux-gnu", true),
            ("powerpc64le-unknown-linux-gnu", "powerpc64le-linux-gnu", true),
            ("powerpc64le-unknown-linux-gnu", "powerpc64-linux-gnu", false),
            ("aarch64-apple-darwin", "arm64-apple-darwin23.1.0", true),
            ("x86_64-apple-darwin", "x86_64-apple-darwin22.6.0", true),
            ("x86_64-apple-darwin", "arm64-apple-darwin23.1.0", false),
            ("aarch64-apple-darwin", "arm64-apple-ios17.0", false),
            ("x86_64-unknown-freebsd", "x86_64-unknown-freebsd14.0", true),
            ("x86_64-unknown-openbsd", "amd64-unknown-openbsd7.4", true),
            ("x86_64-unknown-netbsd", "x86_64--netbsd", true),
            ("x86_64-unknown-illumos", "x86_64-pc-solaris2.11", true),
            ("aarch64-linux-android", "aarch64-unknown-linux-android24", true),
            ("x86_64-pc-windows-msvc", "x86_64-pc-windows-msvc", true),
            ("aarch64-pc-windows-msvc", "aarch64-pc-windows-msvc", true),
            ("x86_64-pc-windows-msvc", "aarch64-pc-windows-msvc", false),
            ("x86_64-pc-windows-msvc", "x86_64-w64-mingw32", false),
            ("x86_64-pc-windows-msvc", "x86_64-w64-windows-gnu", false),
            ("x86_64-pc-windows-gnu", "x86_64-w64-mingw32", true),
            ("x86_64-pc-windows-gnu", "x86_64-pc-windows-msvc", false),
            // A compiler whose triple says nothing known is not turned away.
            ("x86_64-unknown-linux-gnu", "x86_64", true),
        ];
        for (host, compiler, same) in cases {
            assert_eq!(same_platform(host, compiler), *same, "host {host}, compiler {compiler}");
        }
    }

    const GCC_V: &str = "Using built-in specs.\nCOLLECT_GCC=g++\nTarget: x86_64-linux-gnu\nThread model: posix\ngcc version 12.2.0 (Debian 12.2.0-14)\n";
    const CLANG_V: &str = "Debian clang version 14.0.6\nTarget: x86_64-pc-linux-gnu\nThread model: posix\n";
    const APPLE_V: &str =
        "Apple clang version 15.0.0 (clang-1500.1.0.2.5)\nTarget: arm64-apple-darwin23.1.0\nThread model: posix\n";
    const HOMEBREW_GCC_V: &str = "Target: aarch64-apple-darwin23\ngcc version 13.2.0 (Homebrew GCC 13.2.0)\n";
    const CLANG_CL_VERSION: &str = "clang version 17.0.6\nTarget: x86_64-pc-windows-msvc\nThread model: posix\n";
    // cl.exe's and clang-cl's preprocessor on the probe (/EP), with the
    // blank lines of the directives and the file name cl.exe prints.
    const CL_EP: &str = "welm_probe.cpp\r\n\r\n\r\n\r\nwelm_probe_kind msvc\r\n\r\n\r\n\r\n\r\nwelm_probe_target x86_64-pc-windows-msvc\r\n";
    const CLANG_CL_EP_ARM64: &str = "\n\nwelm_probe_kind clang\n\n\nwelm_probe_target aarch64-pc-windows-msvc\n";
    const CL_EP_X86: &str = "welm_probe_kind msvc\nwelm_probe_target i686-pc-windows-msvc\n";

    #[test]
    fn the_probe_tells_the_compiler_and_its_target() {
        let cases: &[(&str, Kind, Option<&str>)] = &[
            (GCC_V, Kind::Gcc, Some("x86_64-linux-gnu")),
            (CLANG_V, Kind::Clang, Some("x86_64-pc-linux-gnu")),
            (APPLE_V, Kind::AppleClang, Some("arm64-apple-darwin23.1.0")),
            (HOMEBREW_GCC_V, Kind::Gcc, Some("aarch64-apple-darwin23")),
            (CLANG_CL_VERSION, Kind::Clang, Some("x86_64-pc-windows-msvc")),
            (CL_EP, Kind::Msvc, Some("x86_64-pc-windows-msvc")),
            (CLANG_CL_EP_ARM64, Kind::Clang, Some("aarch64-pc-windows-msvc")),
            (CL_EP_X86, Kind::Msvc, Some("i686-pc-windows-msvc")),
            // A banner is text in the installed language, never read.
            ("Microsoft (R) C/C++-Optimierungscompiler Version 19.38.33130 für x64\r\n", Kind::Unknown, None),
            ("icpx: Intel(R) oneAPI DPC++/C++ Compiler\n", Kind::Unknown, None),
        ];
        for (probe, kind, target) in cases {
            assert_eq!(compiler_kind(probe), *kind, "{probe:?}");
            assert_eq!(reported_target(probe).as_deref(), *target, "{probe:?}");
        }
    }

    #[test]
    fn cl_and_clang_cl_take_msvc_options() {
        let none: &[&str] = &[];
        let cases: &[(&[&str], &[&str], bool)] = &[
            (&["cl"], none, true),
            (&["cl.exe"], none, true),
            (&[r"C:\VS\VC\Tools\MSVC\14.38\bin\Hostx64\x64\cl.exe"], none, true),
            (&["sccache", "cl.exe", "/nologo"], none, true),
            (&["clang-cl"], none, true),
            (&["clang-cl.exe", "/O2"], none, true),
            (&["c++"], none, false),
            (&["clang++"], none, false),
            (&["g++", "-include", "cl"], none, false),
            (&["clang", "--driver-mode=cl"], none, true),
            (&[r"C:\LLVM\bin\clang++.exe"], &["/O2", "--driver-mode=cl"], true),
            (&["clang-cl", "--driver-mode=g++"], none, false),
            (&["clang", "--driver-mode=g++", "--driver-mode=cl"], none, true),
        ];
        for (line, flags, msvc) in cases {
            assert_eq!(is_msvc_style(&words(line), &words(flags)), *msvc, "{line:?} {flags:?}");
        }
    }

    #[test]
    fn the_runtime_follows_cxxstdlib_then_the_compiler_and_its_flags() {
        let none: &[&str] = &[];
        let cases: &[(Option<&str>, bool, Kind, &[&str], &[&str], &str, Option<&str>)] = &[
            // CXXSTDLIB decides when set; empty links none.
            (Some(""), false, Kind::Gcc, none, none, "linux", None),
            (Some("c++"), false, Kind::Gcc, none, none, "linux", Some("c++")),
            (Some("static=stdc++"), false, Kind::Clang, none, none, "linux", Some("static=stdc++")),
            // cl.exe and clang-cl: the runtime comes with the C runtime.
            (None, true, Kind::Msvc, none, none, "windows", None),
            (None, true, Kind::Clang, none, none, "windows", None),
            (None, false, Kind::Gcc, none, none, "linux", Some("stdc++")),
            (None, false, Kind::Gcc, none, none, "macos", Some("stdc++")),
            (None, false, Kind::Gcc, none, none, "freebsd", Some("stdc++")),
            (None, false, Kind::Clang, none, none, "linux", Some("stdc++")),
            (None, false, Kind::Clang, none, &["-O2", "-stdlib=libc++"], "linux", Some("c++")),
            (None, false, Kind::Clang, &["-stdlib=libc++"], none, "linux", Some("c++")),
            (None, false, Kind::Clang, &["-stdlib=libc++"], &["-stdlib=libstdc++"], "linux", Some("stdc++")),
            (None, false, Kind::AppleClang, none, none, "macos", Some("c++")),
            (None, false, Kind::Clang, none, none, "macos", Some("c++")),
            (None, false, Kind::Clang, none, none, "freebsd", Some("c++")),
            (None, false, Kind::Clang, none, none, "openbsd", Some("c++")),
            (None, false, Kind::Clang, none, none, "android", Some("c++_shared")),
            (None, false, Kind::Unknown, none, none, "linux", Some("stdc++")),
        ];
        for (stdlib, msvc, kind, cxx_args, flags, os, expected) in cases {
            let got = cxx_runtime(*stdlib, *msvc, kind, &words(cxx_args), &words(flags), os);
            assert_eq!(got.as_deref(), *expected, "{stdlib:?} {msvc} {kind:?} {cxx_args:?} {flags:?} {os}");
        }
    }

    #[test]
    fn wrong_target_messages_name_the_variable_to_set() {
        let host = "x86_64-unknown-linux-gnu";
        let cases: &[(Option<&str>, &str)] = &[
            (
                Some("CXX"),
                "set HOST_CXX (or CXX_x86_64_unknown_linux_gnu) to a C++ compiler for x86_64-unknown-linux-gnu",
            ),
            (Some("HOST_CXX"), "set HOST_CXX to a C++ compiler for x86_64-unknown-linux-gnu"),
            (Some("CXX_x86_64_unknown_linux_gnu"), "set CXX_x86_64_unknown_linux_gnu to a C++ compiler for"),
            (None, "install a C++ compiler for x86_64-unknown-linux-gnu and set HOST_CXX"),
        ];
        for (var, fix) in cases {
            let cxx = Setting { value: "aarch64-linux-gnu-g++".into(), var: var.map(str::to_string) };
            let message = wrong_target_message(&cxx, "aarch64-linux-gnu", host);
            assert!(
                message.contains("`aarch64-linux-gnu-g++`") && message.contains("builds for aarch64-linux-gnu"),
                "{message}"
            );
            assert!(message.contains(fix), "{var:?}: {message}");
        }
    }
}
