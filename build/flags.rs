//! The command lines: the core's flags from `core/build_flags.txt` around
//! the user's, and the archiver's.

use std::ffi::OsString;
use std::path::{Path, PathBuf};

use super::joined;
use super::tools::{push_all, split_command};

/// The flags that decide how the core is compiled, in groups (`gnu` and
/// `msvc` before the user's flags, `gnu-last` and `msvc-last` after them),
/// shared with the core's CMake build so that the tests build what ships.
const FLAGS: &str = include_str!("../core/build_flags.txt");

/// The options a compiler takes: GCC's (GCC, Clang, Apple clang), or
/// cl.exe's, which clang-cl takes too but for a few it ignores or spells
/// its own way.
// Compared with `matches!` and printed only by the tests: derives cost
// compile time.
#[cfg_attr(test, derive(Debug))]
pub enum Family {
    Gnu,
    Cl,
    ClangCl,
}

// Command lines.

/// The arguments of one compile (after the compiler's own words).
pub fn compile_args(
    args: &mut Vec<OsString>,
    family: &Family,
    crt_static: bool,
    core: &Path,
    flags: &[String],
    source: &Path,
    object: &Path,
) {
    if !matches!(family, Family::Gnu) {
        args.push("/nologo".into());
        push_group(args, "msvc", family);
        args.push("/c".into());
        // The C runtime Rust links: the DLL one unless crt-static.
        args.push((if crt_static { "/MT" } else { "/MD" }).into());
        args.push("/I".into());
        args.push(core.into());
        push_all(args, flags);
        push_group(args, "msvc-last", family);
        args.push(source.into());
        let mut out = OsString::from("/Fo");
        out.push(object);
        args.push(out);
    } else {
        push_group(args, "gnu", family);
        args.push("-c".into());
        args.push("-I".into());
        args.push(core.into());
        push_all(args, flags);
        push_group(args, "gnu-last", family);
        args.push(source.into());
        args.push("-o".into());
        args.push(object.into());
    }
}

/// clang-cl's spelling of a cl.exe flag of FLAGS: it takes /GL- without
/// using it (it makes no link-time code unless told -flto), which /WX
/// makes an error; -fno-lto undoes a -flto of the user's.
fn clang_cl_spelling(flag: &str) -> &str {
    match flag {
        "/GL-" => "-fno-lto",
        _ => flag,
    }
}

/// Appends the flags of one group of FLAGS, in the family's spelling: the
/// words after its name, on every line that starts with it (`#` lines are
/// comments, as no group name starts so).
fn push_group(args: &mut Vec<OsString>, group: &str, family: &Family) {
    for line in FLAGS.lines() {
        if let Some(rest) = line.strip_prefix(group) {
            if rest.starts_with(' ') {
                for flag in split_command(rest) {
                    let flag = if matches!(family, Family::ClangCl) { clang_cl_spelling(&flag) } else { &flag };
                    args.push(OsString::from(flag));
                }
            }
        }
    }
}

/// Appends the archiver's arguments (after its own words).
pub fn archive_args(args: &mut Vec<OsString>, msvc: bool, archive: &Path, objects: &[PathBuf]) {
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
}

/// Whether a flag instruments the code for a program that brings the
/// instrumentation's runtime: sanitizers, coverage, profiling, function
/// hooks (GCC and Clang spellings, and cl.exe's). rustc loads the proc
/// macro as a shared library, where that runtime is missing.
pub fn is_instrumentation(flag: &str) -> bool {
    const STARTS: &[&str] = &[
        "-fsanitize",
        "/fsanitize",
        "-fprofile-",
        "-fcs-profile-generate",
        "-finstrument-functions",
        "-fxray-instrument",
        "-fcoverage-mapping",
        "-ftest-coverage",
    ];
    const WHOLE: &[&str] = &["--coverage", "-pg", "/Gh", "/GH", "-Gh", "-GH"];
    for start in STARTS {
        if flag.starts_with(start) {
            return true;
        }
    }
    for whole in WHOLE {
        if flag == *whole {
            return true;
        }
    }
    false
}

/// `words` without the instrumentation flags, and those flags.
pub fn without_instrumentation(words: &[String]) -> (Vec<String>, Vec<String>) {
    let mut kept = Vec::new();
    let mut left_out = Vec::new();
    for word in words {
        if is_instrumentation(word) {
            left_out.push(word.clone());
        } else {
            kept.push(word.clone());
        }
    }
    (kept, left_out)
}

/// The one warning for flags left out of the core's build, `var` being
/// where they were set.
pub fn left_out_warning(left_out: &[String], var: &str) -> String {
    let mut flags = String::new();
    for flag in left_out {
        if !flags.is_empty() {
            flags.push(' ');
        }
        flags.push_str(flag);
    }
    let fix = if var == "CXXFLAGS" || var == "CXX" {
        joined(&[
            "to give the core flags of its own, and silence this, set HOST_CXXFLAGS (it may be empty) or leave them out of ",
            var,
        ])
    } else {
        joined(&["leave them out of ", var])
    };
    joined(&[
        "welm: the proc macro's C++ core is built without `",
        &flags,
        "` (from ",
        var,
        "): rustc loads the proc macro as a shared library, where instrumentation meant for your own code \
         cannot link; ",
        &fix,
    ])
}

#[cfg(test)]
mod tests {
    use super::super::{arguments, words};
    use super::*;

    fn compile(
        family: Family,
        crt_static: bool,
        core: &Path,
        flags: &[String],
        source: &Path,
        object: &Path,
    ) -> Vec<String> {
        let mut args = Vec::new();
        compile_args(&mut args, &family, crt_static, core, flags, source, object);
        arguments(&args)
    }

    fn archive(msvc: bool, archive: &Path, objects: &[PathBuf]) -> Vec<String> {
        let mut args = Vec::new();
        archive_args(&mut args, msvc, archive, objects);
        arguments(&args)
    }

    #[test]
    fn gcc_style_compiles_put_what_the_core_needs_after_the_users_flags() {
        let args = compile(
            Family::Gnu,
            false,
            Path::new("/src/core"),
            &words(&["-O2", "-flto", "-std=c++11", "-fno-exceptions", "-fno-PIC"]),
            Path::new("/out/unit0.cpp"),
            Path::new("/out/unit0.o"),
        );
        assert_eq!(
            args,
            words(&[
                "-Og",
                "-fvisibility=hidden",
                "-fno-rtti",
                "-c",
                "-I",
                "/src/core",
                "-O2",
                "-flto",
                "-std=c++11",
                "-fno-exceptions",
                "-fno-PIC",
                "-std=c++17",
                "-fexceptions",
                "-fPIC",
                "-fno-lto",
                "/out/unit0.cpp",
                "-o",
                "/out/unit0.o",
            ])
        );
    }

    #[test]
    fn msvc_compiles_use_cl_options() {
        let core = PathBuf::from(r"C:\src\core");
        let source = PathBuf::from(r"C:\out\unit0.cpp");
        let object = PathBuf::from(r"C:\out\unit0.obj");
        let dynamic = compile(Family::Cl, false, &core, &words(&["/GL", "/W4"]), &source, &object);
        assert_eq!(
            dynamic,
            words(&[
                "/nologo",
                "/O1",
                "/GR-",
                "/utf-8",
                "/c",
                "/MD",
                "/I",
                r"C:\src\core",
                "/GL",
                "/W4",
                "/std:c++17",
                "/EHsc",
                "/GL-",
                r"C:\out\unit0.cpp",
                r"/FoC:\out\unit0.obj",
            ])
        );
        let fixed = compile(Family::Cl, true, &core, &[], &source, &object);
        assert!(fixed.contains(&"/MT".to_string()) && !fixed.contains(&"/MD".to_string()), "{fixed:?}");
        // clang-cl: the same, but native code in its own spelling.
        let clang_cl = compile(Family::ClangCl, false, &core, &words(&["/WX"]), &source, &object);
        assert_eq!(
            clang_cl[7..],
            words(&[
                r"C:\src\core",
                "/WX",
                "/std:c++17",
                "/EHsc",
                "-fno-lto",
                r"C:\out\unit0.cpp",
                r"/FoC:\out\unit0.obj"
            ])
        );
        assert!(!dynamic.iter().chain(&fixed).any(|a| a.starts_with("-f")), "no GCC flags for cl.exe");
    }

    #[test]
    fn archives_are_made_by_ar_or_lib_exe() {
        let objects = [PathBuf::from("a.o"), PathBuf::from("b.o")];
        assert_eq!(
            archive(false, Path::new("libwelm_core.a"), &objects),
            words(&["crs", "libwelm_core.a", "a.o", "b.o"])
        );
        let objects = [PathBuf::from("a.obj")];
        assert_eq!(
            archive(true, Path::new(r"C:\out\welm_core.lib"), &objects),
            words(&["/nologo", r"/OUT:C:\out\welm_core.lib", "a.obj"])
        );
    }

    #[test]
    fn instrumentation_is_left_out_and_everything_else_kept() {
        let line = words(&[
            "-O2",
            "-fsanitize=address",
            "-fno-omit-frame-pointer",
            "--coverage",
            "-fprofile-generate=/tmp/p",
            "-fprofile-instr-generate",
            "-fsanitize-coverage=trace-pc-guard",
            "-fno-sanitize=vptr",
            "-finstrument-functions",
            "-fno-PIC",
            "-Werror",
            "/fsanitize=address",
            "/GH",
            "-pg",
            "-fprofiler-is-not-a-flag-but-stays",
        ]);
        let (kept, left_out) = without_instrumentation(&line);
        assert_eq!(
            kept,
            words(&[
                "-O2",
                "-fno-omit-frame-pointer",
                "-fno-sanitize=vptr",
                "-fno-PIC",
                "-Werror",
                "-fprofiler-is-not-a-flag-but-stays"
            ])
        );
        assert_eq!(
            left_out,
            words(&[
                "-fsanitize=address",
                "--coverage",
                "-fprofile-generate=/tmp/p",
                "-fprofile-instr-generate",
                "-fsanitize-coverage=trace-pc-guard",
                "-finstrument-functions",
                "/fsanitize=address",
                "/GH",
                "-pg",
            ])
        );
        let shared = left_out_warning(&left_out[..2], "CXXFLAGS");
        assert!(shared.contains("without `-fsanitize=address --coverage` (from CXXFLAGS)"), "{shared}");
        assert!(shared.contains("set HOST_CXXFLAGS (it may be empty)"), "{shared}");
        let own = left_out_warning(&left_out[..1], "HOST_CXXFLAGS");
        assert!(own.ends_with("leave them out of HOST_CXXFLAGS"), "{own}");
    }
}
