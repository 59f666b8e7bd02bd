//! The decisions of build.rs that this machine cannot reach through cargo
//! (MSVC hosts, macOS, the BSDs, other compilers' output), tested on the
//! script's own functions; tests/build_setups.rs builds through cargo.

#[allow(dead_code)]
#[path = "../build.rs"]
mod build_script;

use build_script::*;
use std::ffi::OsString;
use std::path::{Path, PathBuf};

fn words(list: &[&str]) -> Vec<String> {
    list.iter().map(|s| s.to_string()).collect()
}

fn strings(args: &[OsString]) -> Vec<String> {
    args.iter().map(|a| a.to_string_lossy().into_owned()).collect()
}

#[test]
fn variables_are_tried_from_the_host_triple_to_the_plain_name() {
    assert_eq!(
        variable_names("CXX", "x86_64-unknown-linux-gnu"),
        ["CXX_x86_64-unknown-linux-gnu", "CXX_x86_64_unknown_linux_gnu", "HOST_CXX", "CXX"]
    );
}

#[test]
fn command_lines_split_into_words() {
    let cases: &[(&str, &[&str])] = &[
        ("c++", &["c++"]),
        ("ccache c++", &["ccache", "c++"]),
        ("  c++ \t -O2  ", &["c++", "-O2"]),
        ("c++ '-DNAME=a b' \"-I/x y\"", &["c++", "-DNAME=a b", "-I/x y"]),
        ("c++ -DA=\"q\"x", &["c++", "-DA=qx"]),
        ("c++ ''", &["c++", ""]),
        (r#""C:\Program Files\VS\cl.exe" /nologo"#, &[r"C:\Program Files\VS\cl.exe", "/nologo"]),
        (r"C:\tools\cl.exe", &[r"C:\tools\cl.exe"]),
        ("", &[]),
        ("   ", &[]),
    ];
    for (line, expected) in cases {
        assert_eq!(split_command(line), words(expected), "{line:?}");
    }
}

#[test]
fn a_value_that_names_a_file_is_one_word() {
    let dir = std::env::temp_dir().join(format!("welm-build-script-{}", std::process::id()));
    std::fs::create_dir_all(&dir).unwrap();
    let tool = dir.join("my compiler");
    std::fs::write(&tool, "").unwrap();
    let value = tool.display().to_string();
    assert_eq!(command_words(&format!(" {value} ")), vec![value.clone()]);
    assert_eq!(command_words(&format!("{value} -O2")).len(), 3, "not a file: split at spaces");
    let _ = std::fs::remove_dir_all(&dir);
}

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
const CL_BANNER: &str = "Microsoft (R) C/C++ Optimizing Compiler Version 19.38.33130 for x64\r\nCopyright (C) Microsoft Corporation.  All rights reserved.\r\n\r\nusage: cl [ option... ] filename... [ /link linkoption... ]\r\n";
const CL_ARM64_BANNER: &str = "Microsoft (R) C/C++ Optimizing Compiler Version 19.38.33130 for ARM64\r\n";

#[test]
fn the_probe_tells_the_compiler_and_its_target() {
    let cases: &[(&str, Kind, Option<&str>)] = &[
        (GCC_V, Kind::Gcc, Some("x86_64-linux-gnu")),
        (CLANG_V, Kind::Clang, Some("x86_64-pc-linux-gnu")),
        (APPLE_V, Kind::AppleClang, Some("arm64-apple-darwin23.1.0")),
        (HOMEBREW_GCC_V, Kind::Gcc, Some("aarch64-apple-darwin23")),
        (CLANG_CL_VERSION, Kind::Clang, Some("x86_64-pc-windows-msvc")),
        (CL_BANNER, Kind::Msvc, Some("x86_64-pc-windows-msvc")),
        (CL_ARM64_BANNER, Kind::Msvc, Some("aarch64-pc-windows-msvc")),
        ("icpx: Intel(R) oneAPI DPC++/C++ Compiler\n", Kind::Unknown, None),
    ];
    for (probe, kind, target) in cases {
        assert_eq!(compiler_kind(probe), *kind, "{probe:?}");
        assert_eq!(reported_target(probe).as_deref(), *target, "{probe:?}");
    }
}

#[test]
fn cl_and_clang_cl_take_msvc_options() {
    let cases: &[(&[&str], bool)] = &[
        (&["cl"], true),
        (&["cl.exe"], true),
        (&[r"C:\VS\VC\Tools\MSVC\14.38\bin\Hostx64\x64\cl.exe"], true),
        (&["sccache", "cl.exe", "/nologo"], true),
        (&["clang-cl"], true),
        (&["clang-cl.exe", "/O2"], true),
        (&["c++"], false),
        (&["clang++"], false),
        (&["g++", "-include", "cl"], false),
    ];
    for (line, msvc) in cases {
        assert_eq!(is_msvc_style(&words(line)), *msvc, "{line:?}");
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
        let got = cxx_runtime(*stdlib, *msvc, *kind, &words(cxx_args), &words(flags), os);
        assert_eq!(got.as_deref(), *expected, "{stdlib:?} {msvc} {kind:?} {cxx_args:?} {flags:?} {os}");
    }
}

#[test]
fn gcc_style_compiles_put_the_users_flags_before_fno_lto() {
    let args = compile_args(
        false,
        false,
        Path::new("/src/core"),
        &words(&["-O2", "-flto"]),
        Path::new("/out/unit0.cpp"),
        Path::new("/out/unit0.o"),
    );
    assert_eq!(
        strings(&args),
        words(&[
            "-std=c++17",
            "-O1",
            "-fPIC",
            "-fvisibility=hidden",
            "-fno-rtti",
            "-c",
            "-I",
            "/src/core",
            "-O2",
            "-flto",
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
    let dynamic = strings(&compile_args(true, false, &core, &words(&["/GL", "/W4"]), &source, &object));
    assert_eq!(
        dynamic,
        words(&[
            "/nologo",
            "/std:c++17",
            "/EHsc",
            "/O1",
            "/GR-",
            "/utf-8",
            "/c",
            "/MD",
            "/I",
            r"C:\src\core",
            "/GL",
            "/W4",
            "/GL-",
            r"C:\out\unit0.cpp",
            r"/FoC:\out\unit0.obj",
        ])
    );
    let fixed = strings(&compile_args(true, true, &core, &[], &source, &object));
    assert!(fixed.contains(&"/MT".to_string()) && !fixed.contains(&"/MD".to_string()), "{fixed:?}");
    assert!(!dynamic.iter().chain(&fixed).any(|a| a.starts_with("-f")), "no GCC flags for cl.exe");
}

#[test]
fn archives_are_made_by_ar_or_lib_exe() {
    let objects = [PathBuf::from("a.o"), PathBuf::from("b.o")];
    assert_eq!(
        strings(&archive_args(false, Path::new("libwelm_core.a"), &objects)),
        words(&["crs", "libwelm_core.a", "a.o", "b.o"])
    );
    let objects = [PathBuf::from("a.obj")];
    assert_eq!(
        strings(&archive_args(true, Path::new(r"C:\out\welm_core.lib"), &objects)),
        words(&["/nologo", r"/OUT:C:\out\welm_core.lib", "a.obj"])
    );
}

#[test]
fn the_visual_studio_environment_is_read_from_set() {
    let text = "ALLUSERSPROFILE=C:\\ProgramData\r\n=C:=C:\\work\r\nINCLUDE=C:\\VS\\include;C:\\Kits\\ucrt\r\n\
                Path=C:\\VS\\bin\\Hostx64\\x64;C:\\Windows\r\nWEIRD=a=b\r\n\r\nnot a variable\r\n";
    let vars = parse_set_output(text);
    let expected = [
        ("ALLUSERSPROFILE", r"C:\ProgramData"),
        ("INCLUDE", r"C:\VS\include;C:\Kits\ucrt"),
        ("Path", r"C:\VS\bin\Hostx64\x64;C:\Windows"),
        ("WEIRD", "a=b"),
    ];
    let expected: Vec<(String, String)> = expected.iter().map(|(k, v)| (k.to_string(), v.to_string())).collect();
    assert_eq!(vars, expected);
    assert_eq!(vcvars_arch("x86_64-pc-windows-msvc"), Some("x64"));
    assert_eq!(vcvars_arch("i686-pc-windows-msvc"), Some("x86"));
    assert_eq!(vcvars_arch("aarch64-pc-windows-msvc"), Some("arm64"));
}

#[test]
fn cargo_makeflags_name_the_jobserver() {
    let cases: &[(&str, Option<JobserverAuth>)] = &[
        ("-j --jobserver-fds=6,7 --jobserver-auth=6,7", Some(JobserverAuth::Fds(6, 7))),
        ("--jobserver-fds=3,4", Some(JobserverAuth::Fds(3, 4))),
        ("-j4 --jobserver-auth=fifo:/tmp/GMfifo123", Some(JobserverAuth::Fifo("/tmp/GMfifo123".into()))),
        ("--jobserver-auth=3,4 --jobserver-auth=fifo:/tmp/f", Some(JobserverAuth::Fifo("/tmp/f".into()))),
        // A Windows semaphore's name, and no jobserver at all.
        ("-j --jobserver-auth=cargo-jobserver-1234", None),
        ("-j4", None),
        ("", None),
    ];
    for (flags, expected) in cases {
        assert_eq!(&jobserver_auth(flags), expected, "{flags:?}");
    }
}

#[test]
fn wrong_target_messages_name_the_variable_to_set() {
    let host = "x86_64-unknown-linux-gnu";
    let cases: &[(Option<&str>, &str)] = &[
        (Some("CXX"), "set HOST_CXX (or CXX_x86_64_unknown_linux_gnu) to a C++ compiler for x86_64-unknown-linux-gnu"),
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

/// A fifo jobserver with one free token: two compilers at most at once (the
/// script's own token and the one it reads), every token back afterwards,
/// also when a compile fails.
#[cfg(target_os = "linux")]
#[test]
fn compiles_take_and_return_jobserver_tokens() {
    use std::io::{Read, Write};
    let dir = std::env::temp_dir().join(format!("welm-jobserver-{}", std::process::id()));
    let _ = std::fs::remove_dir_all(&dir);
    std::fs::create_dir_all(&dir).unwrap();
    let fifo = dir.join("fifo");
    assert!(std::process::Command::new("mkfifo").arg(&fifo).status().unwrap().success());
    // Holding the fifo open keeps its bytes.
    let mut keeper = std::fs::OpenOptions::new().read(true).write(true).open(&fifo).unwrap();
    keeper.write_all(b"+").unwrap();
    let log = dir.join("log");
    let compile = |i: usize, status: u8| Compile {
        unit: dir.join(format!("unit{i}")),
        log: dir.join(format!("unit{i}.log")),
        args: vec![
            "-c".into(),
            format!("echo + >> '{0}'; sleep 0.1; echo - >> '{0}'; exit {status}", log.display()).into(),
        ],
    };
    let auth = JobserverAuth::Fifo(fifo.display().to_string());
    for failing in [None, Some(1)] {
        let _ = std::fs::remove_file(&log);
        let compiles: Vec<Compile> = (0..5).map(|i| compile(i, if Some(i) == failing { 1 } else { 0 })).collect();
        let result = run_compilers("sh", &[], &compiles, open_jobserver(&auth));
        match failing {
            None => assert!(result.is_ok()),
            Some(i) => assert_eq!(result.err().map(|c| c.unit.clone()), Some(compiles[i].unit.clone())),
        }
        let text = std::fs::read_to_string(&log).unwrap();
        let (mut now, mut peak) = (0i32, 0i32);
        for line in text.lines() {
            now = if line == "+" { now + 1 } else { now - 1 };
            peak = peak.max(now);
        }
        assert_eq!(peak, 2, "{failing:?}: {text}");
        let (mut read, _) = open_jobserver(&auth).unwrap();
        let mut buf = [0u8; 8];
        assert_eq!(read.read(&mut buf).unwrap(), 1, "{failing:?}: the token is back in the jobserver");
        keeper.write_all(&buf[..1]).unwrap();
    }
    drop(keeper);
    let _ = std::fs::remove_dir_all(&dir);
}

#[test]
fn units_keep_the_costliest_source_alone_and_stop_when_more_would_not_help() {
    let dir = std::env::temp_dir().join(format!("welm-build-units-{}", std::process::id()));
    let _ = std::fs::remove_dir_all(&dir);
    std::fs::create_dir_all(dir.join("src")).unwrap();
    // None of these is in the table: each is estimated from its size, 730
    // for big.cpp and 100 for the others' 4 KiB each.
    let mut sources = vec![dir.join("src").join("big.cpp")];
    std::fs::write(&sources[0], vec![b' '; 29_901]).unwrap();
    for name in ["a.cpp", "b.cpp", "c.cpp", "d.cpp"] {
        let path = dir.join("src").join(name);
        std::fs::write(&path, vec![b' '; 4096]).unwrap();
        sources.push(path);
    }
    let included = |units: &[PathBuf]| -> Vec<String> {
        let mut all = Vec::new();
        for unit in units {
            let text = std::fs::read_to_string(unit).unwrap();
            all.push(
                text.lines().map(|l| l.rsplit('/').next().unwrap().trim_end_matches('"')).collect::<Vec<_>>().join(" "),
            );
        }
        all
    };
    let out = dir.join("out");
    std::fs::create_dir_all(&out).unwrap();
    // 400 beside 730: two units within half of 730 hold the rest.
    assert_eq!(included(&balanced_units(&sources, &out, 16)), ["big.cpp", "a.cpp c.cpp", "b.cpp d.cpp"]);
    assert_eq!(included(&balanced_units(&sources, &out, 2)), ["big.cpp", "a.cpp b.cpp c.cpp d.cpp"]);
    assert_eq!(included(&balanced_units(&sources, &out, 1)), ["big.cpp a.cpp b.cpp c.cpp d.cpp"]);
    assert_eq!(included(&balanced_units(&sources, &out, 0)).len(), 1);
    let _ = std::fs::remove_dir_all(&dir);
}

#[test]
fn every_core_source_of_the_crate_has_a_measured_cost() {
    let mut sources = Vec::new();
    collect_sources(&Path::new(env!("CARGO_MANIFEST_DIR")).join("core"), &mut sources);
    assert!(!sources.is_empty());
    for source in &sources {
        let name = source.file_name().unwrap().to_str().unwrap();
        assert!(
            SOURCE_COSTS.iter().any(|(listed, _)| *listed == name),
            "{name} is not in build.rs's SOURCE_COSTS: measure it (see the table's comment) and add it"
        );
    }
}
