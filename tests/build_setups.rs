//! build.rs under the setups users build with: a small program that uses the
//! macros is built by cargo with the compiler, flags, archiver and runtime
//! set through the environment, then run; or the build must stop at once
//! with a message that names the fix. Each setup builds in a target
//! directory of its own, so they run in parallel. A setup whose tool is not
//! installed is skipped with a reason on stderr (`.ci/run` installs them).

mod common;

use common::*;
use std::env;
use std::fs;
use std::path::{Path, PathBuf};
use std::process::Command;

const MAIN_RS: &str = r#"use welm::{welm, zarn};

#[welm]
fn boot() {
    println!("boot ran");
}

#[welm]
static SQUARES: Vec<u32> = (0..4).map(|n| n * n).collect();

#[zarn]
fn shutdown() {
    println!("shutdown ran");
}

fn main() {
    println!("main ran, SQUARES[3] = {}", SQUARES[3]);
}
"#;

const EXPECTED_RUN: &str = "boot ran\nmain ran, SQUARES[3] = 9\nshutdown ran\n";

/// The variables build.rs reads, cleared for every setup so that the
/// caller's environment does not leak in.
fn clear_build_vars(cmd: &mut Command) {
    let host = host();
    for var in ["CXX", "CXXFLAGS", "AR", "CXXSTDLIB"] {
        cmd.env_remove(var).env_remove(format!("HOST_{var}"));
        cmd.env_remove(format!("{var}_{host}")).env_remove(format!("{var}_{}", host.replace('-', "_")));
    }
}

fn host() -> String {
    let out = Command::new("rustc").arg("-vV").output().expect("rustc -vV");
    let text = lossy(&out.stdout);
    text.lines().find_map(|l| l.strip_prefix("host: ")).unwrap_or("").trim().to_string()
}

fn have(program: &str) -> bool {
    Command::new("sh").arg("-c").arg(format!("command -v {program} >/dev/null")).status().map_or(false, |s| s.success())
}

fn have_libcxx() -> bool {
    have("clang++")
        && Command::new("sh")
            .arg("-c")
            .arg("echo '#include <vector>' | clang++ -stdlib=libc++ -fsyntax-only -x c++ - 2>/dev/null")
            .status()
            .map_or(false, |s| s.success())
}

/// A program crate in `dir` that depends on the welm in `welm` (and on
/// `extra`, path dependencies of its own), with a `[workspace]` of its own.
fn write_app(dir: &Path, welm: &Path, extra: &[(&str, &Path)]) {
    let mut deps = format!("welm = {{ path = {:?} }}\n", welm.display().to_string());
    for (name, path) in extra {
        deps.push_str(&format!("{name} = {{ path = {:?} }}\n", path.display().to_string()));
    }
    fs::create_dir_all(dir.join("src")).unwrap();
    fs::write(
        dir.join("Cargo.toml"),
        format!("[package]\nname = \"app\"\nversion = \"0.0.0\"\nedition = \"2021\"\n\n[workspace]\n\n[dependencies]\n{deps}"),
    )
    .unwrap();
    fs::write(dir.join("src/main.rs"), MAIN_RS).unwrap();
}

fn cargo_build(app: &Path, jobs: &str, vars: &[(&str, String)]) -> Command {
    let mut cmd = Command::new(env::var_os("CARGO").unwrap_or_else(|| "cargo".into()));
    // Not quiet: cargo prints build scripts' warnings only then.
    cmd.args(["build", "-j", jobs, "--manifest-path"]).arg(app.join("Cargo.toml"));
    cmd.arg("--target-dir").arg(app.join("target"));
    clear_build_vars(&mut cmd);
    for (key, value) in vars {
        cmd.env(key, value);
    }
    cmd
}

enum Expect {
    /// Builds, and the program prints EXPECTED_RUN.
    Runs,
    /// Builds with a warning that holds each text, and the program runs.
    Warns(&'static [&'static str]),
    /// The build script stops with a short message (under 40 lines of
    /// cargo's stderr) that holds each text.
    Fails(&'static [&'static str]),
    /// The proc macro's link fails: the linker's list, holding each text.
    LinkFails(&'static [&'static str]),
}

struct Setup {
    name: &'static str,
    vars: Vec<(&'static str, String)>,
    /// Programs the setup needs; "libc++" for clang with libc++.
    needs: &'static [&'static str],
    expect: Expect,
}

fn setups() -> Vec<Setup> {
    let host = host();
    let host_under = host.replace('-', "_");
    let v = |pairs: &[(&'static str, &str)]| pairs.iter().map(|(k, v)| (*k, v.to_string())).collect::<Vec<_>>();
    let mut list = vec![
        Setup { name: "wrapper-ccache", vars: v(&[("CXX", "ccache c++")]), needs: &["ccache"], expect: Expect::Runs },
        Setup {
            name: "compiler-and-archiver-with-arguments",
            vars: v(&[("CXX", "c++ -O2"), ("AR", "ar -v")]),
            needs: &["c++", "ar"],
            expect: Expect::Runs,
        },
        Setup {
            name: "gcc-lto-flags",
            vars: v(&[("CXX", "g++"), ("CXXFLAGS", "-O2 -flto")]),
            needs: &["g++"],
            expect: Expect::Runs,
        },
        Setup {
            name: "clang-lto-flags",
            vars: v(&[("CXX", "clang++"), ("CXXFLAGS", "-flto=thin")]),
            needs: &["clang++"],
            expect: Expect::Runs,
        },
        Setup {
            name: "clang-libcxx",
            vars: v(&[("CXX", "clang++"), ("CXXFLAGS", "-stdlib=libc++")]),
            needs: &["libc++"],
            expect: Expect::Runs,
        },
        Setup {
            name: "clang-default-runtime",
            vars: v(&[("CXX", "clang++")]),
            needs: &["clang++"],
            expect: Expect::Runs,
        },
        Setup {
            // CXXSTDLIB is honoured: with no runtime the proc macro does not
            // link, and that shows when it is linked, not when it is loaded.
            name: "empty-cxxstdlib-links-no-runtime",
            vars: v(&[("CXXSTDLIB", "")]),
            needs: &["c++"],
            expect: Expect::LinkFails(&["undefined", "could not compile `welm`"]),
        },
        // The core is clean under the strict warnings a user's CI may set
        // for all C++ it builds.
        Setup {
            name: "strict-warnings-gcc",
            vars: v(&[("CXX", "g++"), ("CXXFLAGS", STRICT_WARNINGS)]),
            needs: &["g++"],
            expect: Expect::Runs,
        },
        Setup {
            name: "strict-warnings-clang",
            vars: v(&[("CXX", "clang++"), ("CXXFLAGS", STRICT_WARNINGS)]),
            needs: &["clang++"],
            expect: Expect::Runs,
        },
        Setup {
            name: "missing-compiler",
            vars: v(&[("CXX", "/nonexistent/c++")]),
            needs: &[],
            expect: Expect::Fails(&[
                "error: welm: cannot run the C++ compiler `/nonexistent/c++` (from CXX)",
                "Install a C++17 compiler",
                "set CXX (HOST_CXX in a cross build)",
            ]),
        },
        // Flags a user's CI sets for its own C++: instrumentation is left
        // out of the proc macro, and the core's own flags come after the
        // user's.
        Setup {
            name: "gcc-sanitizers-in-cxxflags",
            vars: v(&[("CXX", "g++"), ("CXXFLAGS", "-O1 -fsanitize=address -fsanitize=undefined")]),
            needs: &["g++"],
            expect: Expect::Warns(&[
                "built without `-fsanitize=address -fsanitize=undefined` (from CXXFLAGS)",
                "set HOST_CXXFLAGS (it may be empty)",
            ]),
        },
        Setup {
            name: "clang-sanitizer-and-coverage-in-cxxflags",
            vars: v(&[
                ("CXX", "clang++"),
                ("CXXFLAGS", "-fsanitize=address -fprofile-instr-generate -fcoverage-mapping"),
            ]),
            needs: &["clang++"],
            expect: Expect::Warns(&["built without `-fsanitize=address -fprofile-instr-generate -fcoverage-mapping`"]),
        },
        Setup {
            name: "gcc-coverage-and-profiling-in-cxxflags",
            vars: v(&[("CXXFLAGS", "--coverage -fprofile-generate -finstrument-functions")]),
            needs: &["c++"],
            expect: Expect::Warns(&["built without `--coverage -fprofile-generate -finstrument-functions`"]),
        },
        Setup {
            name: "instrumentation-in-cxx",
            vars: v(&[("CXX", "c++ -fsanitize=address")]),
            needs: &["c++"],
            expect: Expect::Warns(&["built without `-fsanitize=address` (from CXX)"]),
        },
        Setup {
            name: "host-cxxflags-silence-the-warning",
            vars: v(&[("CXXFLAGS", "-fsanitize=address"), ("HOST_CXXFLAGS", "")]),
            needs: &["c++"],
            expect: Expect::Runs,
        },
        Setup {
            name: "no-pic-in-cxxflags",
            vars: v(&[("CXXFLAGS", "-fno-pie -fno-PIC -static")]),
            needs: &["c++"],
            expect: Expect::Runs,
        },
        Setup {
            name: "older-standard-and-no-exceptions-in-cxxflags",
            vars: v(&[("CXXFLAGS", "-std=c++11 -fno-exceptions")]),
            needs: &["c++"],
            expect: Expect::Runs,
        },
        Setup {
            name: "clang-gnu14-in-cxx",
            vars: v(&[("CXX", "clang++ -std=gnu++14")]),
            needs: &["clang++"],
            expect: Expect::Runs,
        },
        Setup {
            name: "compiler-without-cxx17",
            vars: vec![("CXX", fixture("old-c++", OLD_CXX))],
            needs: &["c++"],
            expect: Expect::Fails(&[
                "(from CXX) cannot compile C++17, which the core needs: set CXX to a newer compiler",
            ]),
        },
        // The default compiler is the first of c++, g++ and clang++ on PATH.
        Setup {
            name: "only-g++-on-path",
            vars: vec![("PATH", tools_path("g++-only", &["g++", "cc", "ar", "as", "ld"]))],
            needs: &["g++", "cc", "as", "ld"],
            expect: Expect::Runs,
        },
        Setup {
            name: "no-compiler-on-path",
            vars: vec![("PATH", tools_path("no-c++", &["cc", "ar", "as", "ld"]))],
            needs: &["cc", "as", "ld"],
            expect: Expect::Fails(&[
                "error: welm: no C++ compiler found: tried `c++`, `g++` and `clang++` on PATH",
                "set CXX (HOST_CXX in a cross build)",
            ]),
        },
    ];
    // Cross builds: the target's compiler and flags in CXX and CXXFLAGS, as a
    // user exports them, while the proc macro is built for this host.
    if host == "x86_64-unknown-linux-gnu" {
        const CROSS: &str = "aarch64-linux-gnu-g++";
        let cross = CROSS;
        const WRONG_TARGET: &[&str] = &[
            "error: welm: the C++ compiler `aarch64-linux-gnu-g++` (from CXX) builds for aarch64-linux-gnu",
            "set HOST_CXX (or CXX_x86_64_unknown_linux_gnu) to a C++ compiler for x86_64-unknown-linux-gnu",
        ];
        list.extend([
            Setup {
                name: "cross-compiler-in-cxx",
                vars: v(&[("CXX", cross)]),
                needs: &[CROSS],
                expect: Expect::Fails(WRONG_TARGET),
            },
            // The same message whatever language the compiler speaks.
            Setup {
                name: "cross-compiler-in-cxx-german",
                vars: v(&[("CXX", cross), ("LC_ALL", "de_DE.UTF-8")]),
                needs: &[CROSS, "locale:de_DE.UTF-8"],
                expect: Expect::Fails(WRONG_TARGET),
            },
            Setup {
                name: "cross-compiler-in-cxx-turkish",
                vars: v(&[("CXX", cross), ("LC_ALL", ""), ("LANG", "tr_TR.UTF-8"), ("LANGUAGE", "tr")]),
                needs: &[CROSS, "locale:tr_TR.UTF-8"],
                expect: Expect::Fails(WRONG_TARGET),
            },
            Setup {
                name: "cross-compiler-in-host-cxx",
                vars: v(&[("HOST_CXX", cross)]),
                needs: &[CROSS],
                expect: Expect::Fails(&["(from HOST_CXX) builds for aarch64", "set HOST_CXX to a C++ compiler for"]),
            },
            Setup {
                name: "cross-with-host-cxx",
                vars: v(&[("CXX", cross), ("HOST_CXX", "c++")]),
                needs: &[CROSS],
                expect: Expect::Runs,
            },
            Setup {
                name: "target-flags-in-cxxflags",
                vars: v(&[("CXXFLAGS", "-march=armv8-a")]),
                needs: &["c++"],
                expect: Expect::Fails(&[
                    "error: welm: the C++ compiler `c++` (the default) failed on",
                    "-march=armv8-a` from CXXFLAGS",
                    "HOST_CXXFLAGS",
                ]),
            },
            Setup {
                name: "cross-with-host-cxxflags",
                vars: v(&[("CXXFLAGS", "-march=armv8-a"), ("HOST_CXXFLAGS", "-O2")]),
                needs: &["c++"],
                expect: Expect::Runs,
            },
        ]);
        let mut by_triple = Setup {
            name: "cross-with-cxx-for-the-host-triple",
            vars: v(&[("CXX", cross), ("CXXFLAGS", "-march=armv8-a")]),
            needs: &[CROSS],
            expect: Expect::Runs,
        };
        by_triple.vars.push((leak(format!("CXX_{host_under}")), "c++".to_string()));
        by_triple.vars.push((leak(format!("CXXFLAGS_{host}")), String::new()));
        list.push(by_triple);
    } else {
        eprintln!("skipped: the cross-build setups (they use aarch64-linux-gnu-g++ on an x86_64 Linux host; this host is {host})");
    }
    list
}

const STRICT_WARNINGS: &str = "-Wall -Wextra -Wconversion -Wsign-conversion -Wshadow -Werror";

/// A compiler too old for the core: it refuses `-std=c++17` as GCC 4 does.
const OLD_CXX: &str = "#!/bin/sh\nfor a in \"$@\"; do\n  if [ \"$a\" = -std=c++17 ]; then\n    \
echo \"old-c++: error: unrecognized command-line option '-std=c++17'\" >&2\n    exit 1\n  fi\ndone\nexec c++ \"$@\"\n";

/// An executable script in the setups' fixture directory.
fn fixture(name: &str, text: &str) -> String {
    let dir = target_dir().join("harness-tmp").join("setup-fixtures");
    fs::create_dir_all(&dir).unwrap();
    let path = dir.join(name);
    fs::write(&path, text).unwrap();
    make_executable(&path);
    path.display().to_string()
}

/// A PATH with only the named tools of this machine, and rustc and cargo.
fn tools_path(name: &str, tools: &[&str]) -> String {
    let dir = target_dir().join("harness-tmp").join("setup-fixtures").join(name);
    let _ = fs::remove_dir_all(&dir);
    fs::create_dir_all(&dir).unwrap();
    for tool in tools {
        let found =
            env::split_paths(&env::var_os("PATH").unwrap_or_default()).map(|d| d.join(tool)).find(|p| p.is_file());
        if let Some(found) = found {
            #[cfg(unix)]
            std::os::unix::fs::symlink(&found, dir.join(tool)).unwrap();
        }
    }
    let cargo = PathBuf::from(env::var_os("CARGO").unwrap_or_else(|| "cargo".into()));
    let toolchain = cargo.parent().map(Path::to_path_buf).unwrap_or_default();
    env::join_paths([dir, toolchain]).unwrap().to_string_lossy().into_owned()
}

fn leak(s: String) -> &'static str {
    Box::leak(s.into_boxed_str())
}

/// Whether g++ speaks `locale`'s language: the locale exists (`localedef`)
/// and g++'s messages are translated (gcc-12-locales).
fn translated(locale: &str) -> bool {
    let script = format!("LC_ALL={locale} LANGUAGE= c++ -v 2>&1 | grep -q '^Target:'");
    let exists = Command::new("locale").arg("-a").output().map_or(false, |out| {
        let wanted = locale.replace("UTF-8", "utf8");
        lossy(&out.stdout).lines().any(|l| l == wanted)
    });
    exists && Command::new("sh").arg("-c").arg(script).status().map_or(false, |s| !s.success())
}

fn missing_tool(needs: &[&str]) -> Option<String> {
    for tool in needs {
        if let Some(locale) = tool.strip_prefix("locale:") {
            if !translated(locale) {
                return Some(format!("the {locale} locale with g++'s messages in it (locales, gcc-12-locales)"));
            }
            continue;
        }
        let ok = if *tool == "libc++" { have_libcxx() } else { have(tool) };
        if !ok {
            return Some(if *tool == "libc++" {
                "clang++ with libc++ (libc++-dev)".to_string()
            } else {
                tool.to_string()
            });
        }
    }
    None
}

fn run_setup(setup: &Setup) -> Result<(), String> {
    if let Some(tool) = missing_tool(setup.needs) {
        eprintln!("skipped: build setup {}: {tool} is not installed", setup.name);
        return Ok(());
    }
    let dir = scratch(&["setups", setup.name]);
    let app = dir.join("app");
    write_app(&app, &root(), &[]);
    let mut vars = setup.vars.clone();
    vars.push(("CCACHE_DIR", dir.join("ccache").display().to_string()));
    let out = run_command(&mut cargo_build(&app, "4", &vars))?;
    let stderr = lossy(&out.stderr);
    let context = || format!("build setup {} ({:?}):\n{}", setup.name, setup.vars, indent(&stderr));
    let run_program = || -> Result<(), String> {
        let exe = app.join("target/debug/app");
        let run = run_command(&mut Command::new(&exe))?;
        if !run.status.success() || lossy(&run.stdout) != EXPECTED_RUN {
            return Err(format!(
                "{}the program ({}) printed:\n{}{}",
                context(),
                describe_status(run.status.code(), signal_of(&run.status)),
                indent(&lossy(&run.stdout)),
                indent(&lossy(&run.stderr))
            ));
        }
        Ok(())
    };
    let holds_all = |texts: &[&str]| -> Result<(), String> {
        match texts.iter().find(|text| !stderr.contains(*text)) {
            Some(text) => Err(format!("{}cargo's stderr lacks the text {text:?}", context())),
            None => Ok(()),
        }
    };
    match setup.expect {
        Expect::Fails(texts) | Expect::LinkFails(texts) => {
            if out.status.success() {
                return Err(format!("{}the build succeeded; it should have failed", context()));
            }
            holds_all(texts)?;
            // The message comes first: nothing the script would print on
            // success stands before it.
            if stderr.contains("cargo:rerun-if") {
                return Err(format!("{}the failure shows the script's rerun lines", context()));
            }
            if matches!(setup.expect, Expect::Fails(_)) && stderr.lines().count() >= 40 {
                return Err(format!("{}the message is not short", context()));
            }
            Ok(())
        }
        Expect::Runs | Expect::Warns(_) => {
            if !out.status.success() {
                return Err(format!("{}the build failed", context()));
            }
            match setup.expect {
                Expect::Warns(texts) => {
                    holds_all(texts)?;
                    if stderr.matches("warning: welm@").count() != 1 {
                        return Err(format!("{}not exactly one warning from welm", context()));
                    }
                }
                _ if stderr.contains("warning: welm@") => {
                    return Err(format!("{}a warning from welm", context()));
                }
                _ => {}
            }
            run_program()
        }
    }
}

#[test]
fn build_setups() {
    parallel(&setups(), run_setup);
}

/// The crate and the program in a folder whose name holds what no
/// `#include` line or shell word could spell as it is: the files the
/// package ships, copied there.
#[test]
fn any_legal_path_builds() {
    if !have("c++") {
        eprintln!("skipped: the path test (it needs c++)");
        return;
    }
    let name = if cfg!(windows) { "we l^m & 100% $x ü" } else { "we\"l\\m 'x' $HOME ü" };
    let dir = scratch(&["setups", "paths"]).join(name);
    let welm = dir.join("welm");
    fs::create_dir_all(&welm).unwrap();
    for part in ["Cargo.toml", "README.md", "build", "src", "core", "examples"] {
        copy_tree(&root().join(part), &welm.join(part));
    }
    let app = dir.join("app");
    write_app(&app, &welm, &[]);
    let out = run_command(&mut cargo_build(&app, "4", &[])).unwrap();
    assert!(out.status.success(), "the build in {dir:?} failed:\n{}", lossy(&out.stderr));
    let run = run_command(&mut Command::new(app.join("target/debug/app"))).unwrap();
    assert_eq!(lossy(&run.stdout), EXPECTED_RUN);
}

fn copy_tree(from: &Path, to: &Path) {
    if from.is_dir() {
        fs::create_dir_all(to).unwrap();
        for entry in fs::read_dir(from).unwrap() {
            let entry = entry.unwrap();
            copy_tree(&entry.path(), &to.join(entry.file_name()));
        }
    } else {
        fs::copy(from, to).unwrap();
    }
}

// ---------------------------------------------------------------------------
// Cargo's jobserver.

/// A build script that, like a heavy C/C++ build, runs up to four busy
/// workers at once, each holding a job token from cargo's jobserver (the
/// first one the script's own), and logs `b+`/`b-` around each.
const BURNER_BUILD_RS: &str = r#"use std::fs::{File, OpenOptions};
use std::io::{Read, Write};
use std::time::{Duration, Instant};

fn log(line: &str) {
    let path = std::env::var("WELM_SETUP_LOG").unwrap();
    OpenOptions::new().append(true).create(true).open(path).unwrap().write_all(line.as_bytes()).unwrap();
}

fn main() {
    let flags = std::env::var("CARGO_MAKEFLAGS").unwrap_or_default();
    let auth = flags.split_whitespace().filter_map(|w| w.strip_prefix("--jobserver-auth=")).last().unwrap().to_string();
    let (read, write) = match auth.strip_prefix("fifo:") {
        Some(path) => (path.to_string(), path.to_string()),
        None => {
            let (r, w) = auth.split_once(',').unwrap();
            (format!("/proc/self/fd/{r}"), format!("/proc/self/fd/{w}"))
        }
    };
    let workers: Vec<_> = (0..4)
        .map(|i| {
            let (read, write) = (read.clone(), write.clone());
            std::thread::spawn(move || {
                let mut token = [0u8];
                if i > 0 {
                    File::open(&read).unwrap().read_exact(&mut token).unwrap();
                }
                log("b+\n");
                let end = Instant::now() + Duration::from_millis(2500);
                let mut x = 1u64;
                while Instant::now() < end {
                    x = x.wrapping_mul(6364136223846793005).wrapping_add(1);
                }
                std::hint::black_box(x);
                log("b-\n");
                if i > 0 {
                    OpenOptions::new().write(true).open(&write).unwrap().write_all(&token).unwrap();
                }
            })
        })
        .collect();
    for worker in workers {
        worker.join().unwrap();
    }
}
"#;

/// Logs `c+`/`c-` around each run of the real compiler.
const CXX_WRAPPER: &str =
    "#!/bin/sh\necho c+ >> \"$WELM_SETUP_LOG\"\nc++ \"$@\"\nstatus=$?\necho c- >> \"$WELM_SETUP_LOG\"\nexit $status\n";

/// The most processes running at once in a log of `+`/`-` lines, counting
/// the lines that start with one of `kinds`.
fn peak(log: &str, kinds: &[char]) -> usize {
    let (mut now, mut peak) = (0usize, 0usize);
    for line in log.lines().filter(|l| l.starts_with(kinds)) {
        if line.ends_with('+') {
            now += 1;
            peak = peak.max(now);
        } else {
            now = now.saturating_sub(1);
        }
    }
    peak
}

/// `cargo build -j4` of a program that depends on welm and on a crate whose
/// build script keeps four workers busy: never more than four of welm's
/// compilers and the workers at once. Built alone, welm does use several
/// tokens.
#[test]
fn jobserver_bounds_the_compilers() {
    if !cfg!(target_os = "linux") || !have("c++") {
        eprintln!("skipped: the jobserver test (it needs Linux, for /proc in its busy crate, and c++)");
        return;
    }
    let dir = scratch(&["setups", "jobserver"]);
    let wrapper = dir.join("cxx-wrapper");
    fs::write(&wrapper, CXX_WRAPPER).unwrap();
    make_executable(&wrapper);
    let burner = dir.join("burner");
    fs::create_dir_all(burner.join("src")).unwrap();
    fs::write(
        burner.join("Cargo.toml"),
        "[package]\nname = \"burner\"\nversion = \"0.0.0\"\nedition = \"2021\"\nbuild = \"build.rs\"\n",
    )
    .unwrap();
    fs::write(burner.join("build.rs"), BURNER_BUILD_RS).unwrap();
    fs::write(burner.join("src/lib.rs"), "").unwrap();

    let cases: Vec<(&str, Vec<(&str, &Path)>)> =
        vec![("with-burner", vec![("burner", burner.as_path())]), ("alone", vec![])];
    let results: Vec<(String, String)> = cases
        .iter()
        .map(|(name, extra)| {
            let app = dir.join(name);
            write_app(&app, &root(), extra);
            let log: PathBuf = dir.join(format!("{name}.log"));
            let vars = [("CXX", wrapper.display().to_string()), ("WELM_SETUP_LOG", log.display().to_string())];
            let out = run_command(&mut cargo_build(&app, "4", &vars)).unwrap();
            assert!(out.status.success(), "cargo build -j4 ({name}) failed:\n{}", lossy(&out.stderr));
            (name.to_string(), fs::read_to_string(&log).unwrap_or_default())
        })
        .collect();
    let (_, with_burner) = &results[0];
    let (_, alone) = &results[1];
    let together = peak(with_burner, &['b', 'c']);
    assert!(together <= 4, "{together} compilers and busy workers ran at once under -j4; log:\n{with_burner}");
    if peak(with_burner, &['b']) == 0 || !with_burner.contains("c+") {
        panic!("the busy crate or the compiler did not run; log:\n{with_burner}");
    }
    let compilers = peak(alone, &['c']);
    assert!((2..=4).contains(&compilers), "welm alone ran {compilers} compilers at once under -j4; log:\n{alone}");
}

#[cfg(unix)]
fn make_executable(path: &Path) {
    use std::os::unix::fs::PermissionsExt;
    fs::set_permissions(path, fs::Permissions::from_mode(0o755)).unwrap();
}

#[cfg(not(unix))]
fn make_executable(_: &Path) {}
