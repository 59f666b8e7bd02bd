//! Tests the macros through the real compiler: the crate is built once as a
//! proc-macro dylib, then small programs that use it are compiled with
//! `rustc` and run (tests/run), compiled and expected to fail with the
//! recorded diagnostics (tests/fail), or built as a shared library that a C
//! program loads and unloads (tests/cdylib).
//!
//! Header comments at the top of a fixture, one per line:
//!
//! * `// editions: 2018 2021` — the editions to compile with (run: default
//!   all four; fail: `// edition: E`, default 2021).
//! * `// exit: N` — the expected exit status (default 0); `// signal: N` —
//!   the program is expected to die from signal N.
//! * `// stdout: unordered` — compare stdout line by line as a multiset
//!   (for output whose order the platform does not fix).
//! * `// stderr: TEXT` — the program's stderr must contain TEXT (the header
//!   may be repeated).
//! * `// welm-features: used_linker` — use the macro crate built with these
//!   features.
//! * `// nightly` — compile with RUSTC_BOOTSTRAP=1 (for `#![feature]`).
//! * `// flags: -C panic=abort` — more rustc arguments for the program and
//!   its auxiliary crates.
//! * `// aux: library.rs` — build tests/run/aux/library.rs as an rlib first and pass
//!   it as `--extern library`.
//! * `// linkers: bfd gold lld` — also link the program (edition 2021, debug)
//!   with each of these linkers (`-C link-arg=-fuse-ld=NAME`), where
//!   `ld.NAME` is on PATH.
//!
//! `WELM_BLESS=1 cargo test` rewrites the expected .stderr and .stdout files.

mod common;

use common::*;
use std::collections::HashMap;
use std::env;
use std::fs;
use std::path::{Path, PathBuf};
use std::process::Command;
use std::sync::Mutex;

const ALL_EDITIONS: [&str; 4] = ["2015", "2018", "2021", "2024"];

fn blessing() -> bool {
    env::var_os("WELM_BLESS").map_or(false, |v| v != "0" && !v.is_empty())
}

// ---------------------------------------------------------------------------
// Fixture headers.

#[derive(Default)]
struct Header {
    editions: Vec<String>,
    exit: Option<i32>,
    signal: Option<i32>,
    unordered: bool,
    features: String,
    nightly: bool,
    aux: Vec<String>,
    stderr: Vec<String>,
    flags: Vec<String>,
    linkers: Vec<String>,
}

fn header(source: &str) -> Header {
    let mut h = Header::default();
    for line in source.lines() {
        let Some(comment) = line.strip_prefix("//") else { break };
        let comment = comment.trim();
        let (key, value) = comment.split_once(':').unwrap_or((comment, ""));
        let value = value.trim();
        match key.trim() {
            "editions" | "edition" => h.editions = value.split_whitespace().map(str::to_string).collect(),
            "exit" => h.exit = Some(value.parse().expect("bad `// exit:` header")),
            "signal" => h.signal = Some(value.parse().expect("bad `// signal:` header")),
            "stdout" => h.unordered = value == "unordered",
            "welm-features" => h.features = value.to_string(),
            "nightly" => h.nightly = true,
            "aux" => h.aux = value.split_whitespace().map(str::to_string).collect(),
            "stderr" => h.stderr.push(value.to_string()),
            "flags" => h.flags = value.split_whitespace().map(str::to_string).collect(),
            "linkers" => h.linkers = value.split_whitespace().map(str::to_string).collect(),
            _ => {}
        }
    }
    h
}

fn fixtures(dir: &str) -> Vec<PathBuf> {
    let mut files: Vec<PathBuf> = fs::read_dir(root().join("tests").join(dir))
        .unwrap()
        .flatten()
        .map(|e| e.path())
        .filter(|p| p.extension().map_or(false, |e| e == "rs"))
        .collect();
    files.sort();
    files
}

fn stem(path: &Path) -> String {
    path.file_stem().unwrap().to_string_lossy().into_owned()
}

// ---------------------------------------------------------------------------
// Run-pass programs.

struct RunJob {
    source: PathBuf,
    edition: String,
    /// Extra codegen flags and a short name for them.
    profile: (&'static str, &'static [&'static str]),
    bless: bool,
    /// `-fuse-ld=` for the program's link, or the default linker.
    linker: Option<String>,
}

/// Whether `ld.NAME` is on PATH.
fn linker_present(name: &str) -> bool {
    let file = format!("ld.{name}");
    env::var_os("PATH").map_or(false, |paths| env::split_paths(&paths).any(|dir| dir.join(&file).is_file()))
}

const DEBUG: (&str, &[&str]) = ("debug", &[]);
const RELEASE: (&str, &[&str]) = ("release", &["-C", "opt-level=3", "-C", "codegen-units=1", "-C", "lto=fat"]);

#[test]
fn run_pass() {
    let mut jobs = Vec::new();
    for source in fixtures("run") {
        let text = fs::read_to_string(&source).unwrap();
        let h = header(&text);
        let editions: Vec<String> =
            if h.editions.is_empty() { ALL_EDITIONS.iter().map(|e| e.to_string()).collect() } else { h.editions };
        for (k, edition) in editions.iter().enumerate() {
            jobs.push(RunJob {
                source: source.clone(),
                edition: edition.clone(),
                profile: DEBUG,
                bless: k == 0,
                linker: None,
            });
        }
        for linker in h.linkers.iter().filter(|l| linker_present(l)) {
            jobs.push(RunJob {
                source: source.clone(),
                edition: "2021".to_string(),
                profile: DEBUG,
                bless: false,
                linker: Some(linker.clone()),
            });
        }
        // Optimised, single codegen unit and fat LTO: the registrations must
        // survive dead-code elimination.
        let release_edition =
            if editions.iter().any(|e| e == "2021") { "2021".to_string() } else { editions[0].clone() };
        jobs.push(RunJob { source, edition: release_edition, profile: RELEASE, bless: false, linker: None });
    }
    parallel(&jobs, run_one);
}

fn run_one(job: &RunJob) -> Result<(), String> {
    let name = stem(&job.source);
    let linked = job.linker.as_ref().map_or(String::new(), |l| format!(", ld.{l}"));
    let label = format!("run/{name}.rs (edition {}, {}{linked})", job.edition, job.profile.0);
    let text = fs::read_to_string(&job.source).unwrap();
    let h = header(&text);
    let dylib = macro_dylib(&h.features);
    let dir = scratch(&["run", &format!("{name}-{}-{}{}", job.edition, job.profile.0, linked.replace(", ", "-"))]);

    let base = |cmd: &mut Command, edition: &str| {
        cmd.arg("--edition")
            .arg(edition)
            .arg("--extern")
            .arg(format!("welm={}", dylib.display()))
            .args(["-D", "warnings", "--color", "never"])
            .args(job.profile.1)
            .args(&h.flags)
            .arg("-L")
            .arg(format!("dependency={}", dir.display()))
            .arg("-L")
            .arg(format!("dependency={}", dylib.parent().unwrap().display()));
        if h.nightly {
            cmd.env("RUSTC_BOOTSTRAP", "1");
        }
    };

    let mut externs = Vec::new();
    for aux in &h.aux {
        let aux_source = job.source.parent().unwrap().join("aux").join(aux);
        let aux_name = aux.trim_end_matches(".rs").to_string();
        let rlib = dir.join(format!("lib{aux_name}.rlib"));
        let mut cmd = rustc();
        base(&mut cmd, &job.edition);
        cmd.args(["--crate-type", "rlib", "--crate-name", &aux_name]).arg("-o").arg(&rlib).arg(&aux_source);
        let out = run_command(&mut cmd)?;
        if !out.status.success() {
            return Err(format!(
                "{label}: the auxiliary crate {aux} did not compile:\n{}",
                indent(&lossy(&out.stderr))
            ));
        }
        externs.push(format!("{aux_name}={}", rlib.display()));
    }

    let exe = dir.join(&name);
    let mut cmd = rustc();
    base(&mut cmd, &job.edition);
    cmd.args(["--crate-type", "bin", "--crate-name", &name]);
    for e in &externs {
        cmd.arg("--extern").arg(e);
    }
    if let Some(linker) = &job.linker {
        cmd.arg("-C").arg(format!("link-arg=-fuse-ld={linker}"));
    }
    cmd.arg("-o").arg(&exe).arg(&job.source);
    let mut out = run_command(&mut cmd)?;
    if job.linker.as_deref() == Some("gold") {
        // Recent compilers warn that gold is deprecated; that is no
        // diagnostic of the program's.
        let text = lossy(&out.stderr);
        if text.contains("warning: the gold linker is deprecated") {
            let kept: Vec<&str> = text
                .split("\n\n")
                .filter(|block| {
                    !block.contains("the gold linker is deprecated") && !block.starts_with("warning: 1 warning emitted")
                })
                .collect();
            out.stderr = kept.join("\n\n").trim().as_bytes().to_vec();
        }
    }
    if !out.status.success() || !out.stderr.is_empty() {
        return Err(format!(
            "{label}: {}:\n{}",
            if out.status.success() { "the compiler printed diagnostics" } else { "did not compile" },
            indent(&lossy(&out.stderr))
        ));
    }

    let out = run_command(Command::new(&exe).current_dir(&dir))?;
    let mut problems = Vec::new();
    let (got, want) = (
        describe_status(out.status.code(), signal_of(&out.status)),
        describe_status(if h.signal.is_some() { None } else { Some(h.exit.unwrap_or(0)) }, h.signal),
    );
    if got != want {
        problems.push(format!("expected {want}, got {got}"));
    }
    let stderr = lossy(&out.stderr);
    for text in &h.stderr {
        if !stderr.contains(text.as_str()) {
            problems.push(format!("stderr does not contain {text:?}"));
        }
    }
    let actual = lossy(&out.stdout);
    let expected_path = job.source.with_extension("stdout");
    let expected = fs::read_to_string(&expected_path).unwrap_or_default();
    let matches = if h.unordered { sorted_lines(&expected) == sorted_lines(&actual) } else { expected == actual };
    if !matches {
        if blessing() && job.bless {
            fs::write(&expected_path, &actual).unwrap();
        } else {
            let (e, a) =
                if h.unordered { (sorted_lines(&expected), sorted_lines(&actual)) } else { (expected, actual.clone()) };
            problems.push(format!(
                "stdout differs from {} ({}-expected, +actual):\n{}",
                expected_path.display(),
                if h.unordered { "lines sorted; " } else { "" },
                indent(&diff(&e, &a))
            ));
        }
    }
    if problems.is_empty() {
        return Ok(());
    }
    Err(format!("{label}:\n{}\n  stderr of the program:\n{}", problems.join("\n"), indent(&lossy(&out.stderr))))
}

fn sorted_lines(text: &str) -> String {
    let mut lines: Vec<&str> = text.lines().collect();
    lines.sort();
    lines.iter().map(|l| format!("{l}\n")).collect()
}

// ---------------------------------------------------------------------------
// Compile-fail programs.

#[test]
fn compile_fail() {
    let jobs = fixtures("fail");
    parallel(&jobs, fail_one);
}

fn fail_one(source: &PathBuf) -> Result<(), String> {
    let name = stem(source);
    let text = fs::read_to_string(source).unwrap();
    let h = header(&text);
    let edition = h.editions.first().cloned().unwrap_or_else(|| "2021".to_string());
    let label = format!("fail/{name}.rs (edition {edition})");
    let dylib = macro_dylib(&h.features);
    let dir = scratch(&["fail", &name]);
    let mut cmd = rustc();
    cmd.arg("--edition")
        .arg(&edition)
        .args(["--crate-type", "lib", "--crate-name", &name])
        .arg("--extern")
        .arg(format!("welm={}", dylib.display()))
        .args(["-D", "warnings", "--color", "never", "--error-format", "human"])
        .arg("--out-dir")
        .arg(&dir)
        .arg(source)
        .env_remove("RUST_BACKTRACE");
    let out = run_command(&mut cmd)?;
    let fixture_dir = source.parent().unwrap().to_string_lossy().into_owned();
    let actual = normalize(&lossy(&out.stderr), &fixture_dir);
    let mut problems = Vec::new();
    if out.status.success() {
        problems.push("compiled, but must fail".to_string());
    }
    let expected_path = source.with_extension("stderr");
    let expected = fs::read_to_string(&expected_path).unwrap_or_default();
    if expected != actual {
        if blessing() {
            fs::write(&expected_path, &actual).unwrap();
        } else {
            problems.push(format!(
                "stderr differs from {} (-expected, +actual):\n{}",
                expected_path.display(),
                indent(&diff(&expected, &actual))
            ));
        }
    }
    if problems.is_empty() {
        Ok(())
    } else {
        Err(format!("{label}:\n{}", problems.join("\n")))
    }
}

fn normalize(stderr: &str, fixture_dir: &str) -> String {
    let text = stderr.replace(fixture_dir, "$DIR").replace(&root().to_string_lossy().into_owned(), "$ROOT");
    let mut out: String = text.lines().map(|l| format!("{}\n", l.trim_end())).collect();
    while out.ends_with("\n\n") {
        out.pop();
    }
    out
}

// ---------------------------------------------------------------------------
// A shared library loaded and unloaded by a C program.

#[cfg(target_os = "linux")]
#[test]
fn cdylib() {
    let dir = root().join("tests").join("cdylib");
    let dylib = macro_dylib("");
    let work = scratch(&["cdylib"]);

    let loader = work.join("loader");
    let cc = env::var_os("CC").unwrap_or_else(|| "cc".into());
    let out = run_command(
        Command::new(&cc)
            .args(["-std=c99", "-Wall", "-Werror", "-o"])
            .arg(&loader)
            .arg(dir.join("loader.c"))
            .arg("-ldl"),
    )
    .unwrap();
    assert!(out.status.success(), "the loader did not compile:\n{}", lossy(&out.stderr));

    // Each profile builds the library once; each mode runs the loader once.
    let mut jobs = Vec::new();
    for profile in [DEBUG, RELEASE] {
        for mode in ["cycle", "exit"] {
            jobs.push((profile, mode));
        }
    }
    let built: Mutex<HashMap<&str, Result<PathBuf, String>>> = Mutex::new(HashMap::new());
    let library = |profile: (&'static str, &'static [&'static str])| -> Result<PathBuf, String> {
        let mut map = built.lock().unwrap();
        map.entry(profile.0)
            .or_insert_with(|| {
                let lib = work.join(format!("libwelm_cdylib_{}.so", profile.0));
                let mut cmd = rustc();
                cmd.args(["--edition", "2021", "--crate-type", "cdylib", "--crate-name", "welm_cdylib"])
                    .arg("--extern")
                    .arg(format!("welm={}", dylib.display()))
                    .args(["-D", "warnings", "--color", "never"])
                    .args(profile.1)
                    .arg("-o")
                    .arg(&lib)
                    .arg(dir.join("lib.rs"));
                let out = run_command(&mut cmd)?;
                if !out.status.success() || !out.stderr.is_empty() {
                    return Err(format!(
                        "the library ({}) did not compile cleanly:\n{}",
                        profile.0,
                        indent(&lossy(&out.stderr))
                    ));
                }
                Ok(lib)
            })
            .clone()
    };
    parallel(&jobs, |(profile, mode)| {
        let lib = library(*profile)?;
        let label = format!("cdylib, mode {mode} ({})", profile.0);
        let out = run_command(Command::new(&loader).arg(&lib).arg(mode))?;
        let actual = lossy(&out.stdout);
        let expected_path = dir.join(format!("{mode}.stdout"));
        let expected = fs::read_to_string(&expected_path).unwrap_or_default();
        let mut problems = Vec::new();
        if !out.status.success() {
            problems.push(format!("the loader exited with {:?}", out.status));
        }
        if actual != expected {
            if blessing() && profile.0 == "debug" {
                fs::write(&expected_path, &actual).unwrap();
            } else {
                problems.push(format!(
                    "stdout differs from {} (-expected, +actual):\n{}",
                    expected_path.display(),
                    indent(&diff(&expected, &actual))
                ));
            }
        }
        if problems.is_empty() {
            Ok(())
        } else {
            Err(format!("{label}:\n{}\n  stderr:\n{}", problems.join("\n"), indent(&lossy(&out.stderr))))
        }
    });
}
