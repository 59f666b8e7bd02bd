//! Compatibility suite: the macros in user crates built the way users build
//! them, with every toolchain this machine has.
//!
//! * The user crates in tests/compat (a workspace: one program per edition
//!   under strict lint levels, a library with constructors and the binaries
//!   that do or do not name it, programs whose constructors panic, a cdylib,
//!   a `#![no_std]` library whose statics a binary's constructor reads)
//!   are built by cargo with `RUSTFLAGS=-D warnings` in the dev and in the
//!   release profile (fat LTO, one codegen unit, `panic = "abort"`), run, and
//!   the library's own tests run with `cargo test`: with the current
//!   toolchain, with nightly (`rustup run nightly`) and with Debian's
//!   packaged compiler (/usr/bin/rustc, the oldest one the suite knows).
//!   Each toolchain builds a copy of the workspace in target/compat/<name>,
//!   so the runs share nothing but the sources and can go in parallel.
//! * `cargo clippy` is clean on that workspace.
//! * The `used_linker` feature on nightly.
//! * For every target the compiler knows, which constructor section the
//!   macros' output selects, and whether the unsupported-target guard fires.
//!
//! A toolchain or tool that is missing skips its part with a reason on
//! stderr.

mod common;

use common::*;
use std::collections::BTreeMap;
use std::env;
use std::ffi::OsString;
use std::fs;
use std::path::{Path, PathBuf};
use std::process::{Command, Output};
use std::sync::OnceLock;

// ---------------------------------------------------------------------------
// Toolchains.

struct Toolchain {
    /// Short name, also the directory under target/compat.
    name: &'static str,
    /// The program and leading arguments that run this toolchain's cargo
    /// and rustc.
    cargo: Vec<OsString>,
    rustc: Vec<OsString>,
    /// Environment changes for every command of this toolchain.
    env: Vec<(&'static str, Option<OsString>)>,
    /// `rustc -V`, and the (major, minor) version.
    version_line: String,
    version: (u32, u32),
    nightly: bool,
}

impl Toolchain {
    fn command(&self, program: &[OsString]) -> Command {
        let mut cmd = Command::new(&program[0]);
        cmd.args(&program[1..]);
        for (key, value) in &self.env {
            match value {
                Some(value) => cmd.env(key, value),
                None => cmd.env_remove(key),
            };
        }
        cmd
    }

    fn cargo(&self) -> Command {
        self.command(&self.cargo)
    }

    fn rustc(&self) -> Command {
        self.command(&self.rustc)
    }

    /// Whether this compiler knows `edition`.
    fn supports_edition(&self, edition: &str) -> bool {
        let needs = match edition {
            "2015" => (1, 0),
            "2018" => (1, 31),
            "2021" => (1, 56),
            _ => (1, 85),
        };
        self.version >= needs
    }

    fn dir(&self) -> PathBuf {
        target_dir().join("compat").join(self.name)
    }
}

fn finish_toolchain(mut tc: Toolchain) -> Result<Toolchain, String> {
    let out = run_command(tc.rustc().arg("-V")).map_err(|e| format!("cannot run rustc: {e}"))?;
    if !out.status.success() {
        return Err(format!("`rustc -V` failed: {}", lossy(&out.stderr).trim()));
    }
    tc.version_line = lossy(&out.stdout).trim().to_string();
    tc.version =
        parse_version(&tc.version_line).ok_or_else(|| format!("unexpected `rustc -V`: {}", tc.version_line))?;
    tc.nightly = tc.version_line.contains("-nightly") || tc.version_line.contains("-dev");
    Ok(tc)
}

/// (major, minor) from `rustc 1.63.0 (…)`.
fn parse_version(line: &str) -> Option<(u32, u32)> {
    let mut parts = line.split_whitespace().nth(1)?.split(['.', '-']);
    Some((parts.next()?.parse().ok()?, parts.next()?.parse().ok()?))
}

/// The toolchain that runs this test (the `cargo test` one).
fn current() -> &'static Toolchain {
    static TC: OnceLock<Toolchain> = OnceLock::new();
    TC.get_or_init(|| {
        let cargo = env::var_os("CARGO").unwrap_or_else(|| "cargo".into());
        let rustc = env::var_os("RUSTC").unwrap_or_else(|| "rustc".into());
        let tc = Toolchain {
            name: "current",
            cargo: vec![cargo],
            rustc: vec![rustc],
            env: Vec::new(),
            version_line: String::new(),
            version: (0, 0),
            nightly: false,
        };
        finish_toolchain(tc).unwrap_or_else(|e| panic!("the current toolchain: {e}"))
    })
}

/// Nightly through rustup, if `rustup run nightly rustc` works.
fn nightly() -> Result<Toolchain, String> {
    let run = |tool: &str| -> Vec<OsString> { ["rustup", "run", "nightly", tool].iter().map(OsString::from).collect() };
    let tc = Toolchain {
        name: "nightly",
        cargo: run("cargo"),
        rustc: run("rustc"),
        env: Vec::new(),
        version_line: String::new(),
        version: (0, 0),
        nightly: true,
    };
    finish_toolchain(tc).map_err(|e| format!("no nightly toolchain (`rustup run nightly rustc -V`: {e})"))
}

/// Debian's packaged compiler, if it is installed and older than the
/// current toolchain. Its cargo must not reach rustup's proxies: the
/// compiler and rustdoc are given by path, rustup's toolchain choice is
/// removed from the environment.
fn debian() -> Result<Toolchain, String> {
    let rustc = Path::new("/usr/bin/rustc");
    let cargo = Path::new("/usr/bin/cargo");
    if !rustc.exists() || !cargo.exists() {
        return Err("no /usr/bin/rustc and /usr/bin/cargo (install them with `apt-get install -y rustc cargo`)".into());
    }
    let tc = Toolchain {
        name: "debian",
        cargo: vec![cargo.into()],
        rustc: vec![rustc.into()],
        env: vec![
            ("RUSTC", Some(rustc.into())),
            ("RUSTDOC", Some("/usr/bin/rustdoc".into())),
            ("RUSTUP_TOOLCHAIN", None),
            ("RUSTC_WRAPPER", None),
        ],
        version_line: String::new(),
        version: (0, 0),
        nightly: false,
    };
    let tc = finish_toolchain(tc)?;
    if tc.version >= current().version {
        return Err(format!(
            "/usr/bin/rustc ({}) is not older than the current toolchain ({})",
            tc.version_line,
            current().version_line
        ));
    }
    Ok(tc)
}

/// Prints why a part of the suite does not run.
fn skip(what: &str, reason: &str) {
    eprintln!("compat: skipping {what}: {reason}");
}

// ---------------------------------------------------------------------------
// The fixture workspace, copied per toolchain.

fn fixtures() -> PathBuf {
    root().join("tests").join("compat")
}

/// Copies the directory `from` to `to` (files whose content is unchanged are
/// left alone, so cargo's fingerprints stay fresh). In each Cargo.toml a
/// `path = "…"` that leads out of tests/compat is made absolute; crates whose
/// edition the toolchain does not know are left out of the workspace.
fn sync_fixtures(tc: &Toolchain, from: &Path, to: &Path) -> Vec<String> {
    let mut dropped = Vec::new();
    if let Ok(entries) = fs::read_dir(from) {
        for entry in entries.flatten() {
            let path = entry.path();
            let manifest = path.join("Cargo.toml");
            if path.is_dir() && manifest.exists() {
                let text = fs::read_to_string(&manifest).unwrap();
                if let Some(edition) = toml_string(&text, "edition") {
                    if !tc.supports_edition(&edition) {
                        dropped.push(entry.file_name().to_string_lossy().into_owned());
                    }
                }
            }
        }
    }
    copy_tree(from, to, &dropped);
    dropped
}

fn copy_tree(from: &Path, to: &Path, dropped: &[String]) {
    fs::create_dir_all(to).unwrap();
    for entry in fs::read_dir(from).unwrap().flatten() {
        let name = entry.file_name().to_string_lossy().into_owned();
        if dropped.contains(&name) || name == "target" || name == "Cargo.lock" {
            continue;
        }
        let (src, dst) = (entry.path(), to.join(&name));
        if src.is_dir() {
            copy_tree(&src, &dst, &[]);
            continue;
        }
        let mut bytes = fs::read(&src).unwrap();
        if name == "Cargo.toml" {
            let mut text = rewrite_paths(&String::from_utf8(bytes).unwrap(), src.parent().unwrap());
            for crate_name in dropped {
                text = text.replace(&format!("\"{crate_name}\", "), "").replace(&format!(", \"{crate_name}\""), "");
            }
            bytes = text.into_bytes();
        }
        if fs::read(&dst).ok().as_deref() != Some(&bytes[..]) {
            fs::write(&dst, &bytes).unwrap();
        }
    }
}

fn rewrite_paths(manifest: &str, dir: &Path) -> String {
    let mut out = String::new();
    let mut rest = manifest;
    while let Some(at) = rest.find("path = \"") {
        let start = at + "path = \"".len();
        let end = start + rest[start..].find('"').unwrap();
        let path = &rest[start..end];
        out.push_str(&rest[..start]);
        if path.starts_with("../../") {
            let absolute = dir.join(path).canonicalize().unwrap_or_else(|e| panic!("{path} in {}: {e}", dir.display()));
            out.push_str(&absolute.to_string_lossy().replace('\\', "/"));
        } else {
            out.push_str(path);
        }
        rest = &rest[end..];
    }
    out.push_str(rest);
    out
}

/// The string value of `key = "…"` in a TOML text (first occurrence).
fn toml_string(text: &str, key: &str) -> Option<String> {
    text.lines().find_map(|line| {
        let (k, v) = line.split_once('=')?;
        (k.trim() == key).then(|| v.trim().trim_matches('"').to_string())
    })
}

/// RUSTFLAGS for every build: the caller's, and warnings are errors.
fn rustflags() -> String {
    let mut flags = env::var("RUSTFLAGS").unwrap_or_default();
    flags.push_str(" -D warnings");
    flags.trim().to_string()
}

/// Runs cargo (`args`, with `--message-format=json`) in `workspace` with the
/// toolchain's target directory. Fails on an error or on any diagnostic.
fn cargo_json(tc: &Toolchain, workspace: &Path, args: &[&str]) -> Result<Vec<Artifact>, String> {
    let mut cmd = tc.cargo();
    cmd.args(args)
        .arg("--message-format=json")
        .arg("--target-dir")
        .arg(tc.dir().join("target"))
        .current_dir(workspace)
        .env("RUSTFLAGS", rustflags())
        .env_remove("CARGO_TARGET_DIR");
    let out = run_command(&mut cmd)?;
    let (artifacts, messages) = cargo_artifacts(&lossy(&out.stdout));
    let label = format!("{}: cargo {}", tc.name, args.join(" "));
    if !out.status.success() {
        return Err(format!("{label} failed:\n{}{}", indent(&messages), indent(&lossy(&out.stderr))));
    }
    if !messages.trim().is_empty() {
        return Err(format!("{label} printed diagnostics:\n{}", indent(&messages)));
    }
    Ok(artifacts)
}

fn executable(artifacts: &[Artifact], name: &str) -> Result<PathBuf, String> {
    artifacts
        .iter()
        .find(|a| a.name == name && a.kinds.iter().any(|k| k == "bin"))
        .and_then(|a| a.executable.clone())
        .map(PathBuf::from)
        .ok_or_else(|| format!("cargo built no binary {name}"))
}

fn artifact_file(artifacts: &[Artifact], name: &str, kind: &str) -> Result<PathBuf, String> {
    artifacts
        .iter()
        .find(|a| a.name == name && a.kinds.iter().any(|k| k == kind))
        .and_then(|a| a.filenames.iter().find(|f| !f.ends_with(".rlib") && !f.ends_with(".rmeta")).cloned())
        .map(PathBuf::from)
        .ok_or_else(|| format!("cargo built no {kind} {name}"))
}

// ---------------------------------------------------------------------------
// What the programs must do.

/// How a program must end, and what it must print.
struct Expect {
    /// The program: a binary of the workspace, or the C loader with the
    /// cdylib and a mode.
    program: Program,
    stdout: &'static str,
    /// None: exit status 0. Some(text): killed by SIGABRT, with `text` in
    /// its stderr.
    aborts_with: Option<&'static str>,
}

#[derive(Clone, Copy)]
enum Program {
    Bin(&'static str),
    Loader(&'static str),
}

const MATRIX_STDOUT: &str = "\
welm fn: ran before main: true
main: SQUARES = [1, 4, 9, 16, 25], computed 1 time(s) before main
main: NAME = compat
welm fn: ran before main: false
zarn fn: ran after main; boot ran 2 time(s)
";

fn expectations() -> Vec<Expect> {
    let ok = |program, stdout| Expect { program, stdout, aborts_with: None };
    let mut all = vec![
        ok(Program::Bin("e2015"), MATRIX_STDOUT),
        ok(Program::Bin("e2018"), MATRIX_STDOUT),
        ok(Program::Bin("e2021"), MATRIX_STDOUT),
        ok(Program::Bin("e2024"), MATRIX_STDOUT),
        ok(Program::Bin("uses_dependency"), "dependency: #[welm] fn ran\nmain\ndependency: #[zarn] fn ran\n"),
        // Observed: a dependency the code never names is not linked at all,
        // so neither its constructor nor its exit function is in the program.
        ok(Program::Bin("ignores_dependency"), "main\n"),
        Expect {
            program: Program::Bin("panic_fn"),
            stdout: "boot starts\n",
            aborts_with: Some("boom in a #[welm] fn"),
        },
        Expect {
            program: Program::Bin("panic_static"),
            stdout: "initializer starts\n",
            aborts_with: Some("boom in a #[welm] static"),
        },
        Expect {
            program: Program::Bin("panic_zarn"),
            stdout: "main runs\nshutdown starts\n",
            aborts_with: Some("boom in a #[zarn] fn"),
        },
        // #[welm] statics read before their start-up functions have run.
        ok(Program::Bin("uses_no_std"), "boot: TOTAL = 17\nmain: PRIMES = [2, 3, 5, 7], computed 1 time(s)\n"),
    ];
    if cfg!(target_os = "linux") {
        all.push(ok(Program::Loader("cycle"), include_str!("cdylib/cycle.stdout")));
        all.push(ok(Program::Loader("exit"), include_str!("cdylib/exit.stdout")));
    }
    all
}

/// The C program of tests/cdylib that loads a library with dlopen.
fn loader() -> Result<PathBuf, String> {
    static LOADER: OnceLock<Result<PathBuf, String>> = OnceLock::new();
    LOADER
        .get_or_init(|| {
            let dir = target_dir().join("compat");
            fs::create_dir_all(&dir).unwrap();
            let exe = dir.join("loader");
            let cc = env::var_os("CC").unwrap_or_else(|| "cc".into());
            let out = run_command(
                Command::new(cc)
                    .args(["-std=c99", "-Wall", "-Werror", "-o"])
                    .arg(&exe)
                    .arg(root().join("tests").join("cdylib").join("loader.c"))
                    .arg("-ldl"),
            )?;
            if !out.status.success() {
                return Err(format!("the loader did not compile:\n{}", indent(&lossy(&out.stderr))));
            }
            Ok(exe)
        })
        .clone()
}

fn run_expectation(expect: &Expect, artifacts: &[Artifact], label: &str) -> Result<(), String> {
    let (mut cmd, what) = match expect.program {
        Program::Bin(name) => (Command::new(executable(artifacts, name)?), name.to_string()),
        Program::Loader(mode) => {
            let mut cmd = Command::new(loader()?);
            cmd.arg(artifact_file(artifacts, "welm_cdylib", "cdylib")?).arg(mode);
            (cmd, format!("loader {mode} (cdylib)"))
        }
    };
    let out = run_command(cmd.env_remove("RUST_BACKTRACE"))?;
    check_output(&out, expect).map_err(|problems| {
        format!("{label}, {what}:\n{}\n  stderr:\n{}", indent(&problems), indent(&lossy(&out.stderr)))
    })
}

fn check_output(out: &Output, expect: &Expect) -> Result<(), String> {
    let mut problems = Vec::new();
    let got = describe_status(out.status.code(), signal_of(&out.status));
    let want = match expect.aborts_with {
        None => describe_status(Some(0), None),
        Some(_) => describe_status(None, Some(6)),
    };
    if got != want {
        problems.push(format!("expected {want}, got {got}"));
    }
    let stdout = lossy(&out.stdout);
    if stdout != expect.stdout {
        problems.push(format!("stdout differs (-expected, +actual):\n{}", indent(&diff(expect.stdout, &stdout))));
    }
    if let Some(message) = expect.aborts_with {
        if !lossy(&out.stderr).contains(message) {
            problems.push(format!("stderr does not hold the panic message {message:?}"));
        }
    }
    if problems.is_empty() {
        Ok(())
    } else {
        Err(problems.join("\n"))
    }
}

// ---------------------------------------------------------------------------
// One toolchain: build the workspace in both profiles, run everything, run
// the library's tests.

fn check_toolchain(tc: &Toolchain) {
    let workspace = tc.dir().join("workspace");
    let dropped = sync_fixtures(tc, &fixtures(), &workspace);
    if !dropped.is_empty() {
        skip(&format!("{} with {}", dropped.join(", "), tc.version_line), "the compiler does not know that edition");
    }
    let expectations: Vec<Expect> = expectations()
        .into_iter()
        .filter(|e| !matches!(e.program, Program::Bin(name) if dropped.iter().any(|d| d == name)))
        .collect();

    let mut failures = Vec::new();
    let mut runs = Vec::new();
    for (profile, args) in
        [("dev", &["build", "--workspace"][..]), ("release", &["build", "--workspace", "--release"][..])]
    {
        match cargo_json(tc, &workspace, args) {
            Ok(artifacts) => runs.push((profile, artifacts)),
            Err(e) => failures.push(e),
        }
    }
    let jobs: Vec<(&str, &Vec<Artifact>, &Expect)> =
        runs.iter().flat_map(|(p, a)| expectations.iter().map(move |e| (*p, a, e))).collect();
    let ran = std::panic::catch_unwind(|| {
        parallel(&jobs, |(profile, artifacts, expect)| {
            run_expectation(expect, artifacts, &format!("{} ({}), {profile} profile", tc.name, tc.version_line))
        })
    });
    if let Err(panic) = ran {
        failures.push(panic_text(&panic));
    }
    if let Err(e) = cargo_test_dependency(tc, &workspace) {
        failures.push(e);
    }
    if !failures.is_empty() {
        panic!("{}", failures.join("\n========================================\n"));
    }
}

fn panic_text(panic: &Box<dyn std::any::Any + Send>) -> String {
    panic
        .downcast_ref::<String>()
        .cloned()
        .or_else(|| panic.downcast_ref::<&str>().map(|s| s.to_string()))
        .unwrap_or_default()
}

/// `cargo test -p dependency`: the unit tests, tests/linked.rs and the doctest
/// each find the library's constructors (and their own) already run.
fn cargo_test_dependency(tc: &Toolchain, workspace: &Path) -> Result<(), String> {
    let mut cmd = tc.cargo();
    cmd.args(["test", "-p", "dependency", "--target-dir"])
        .arg(tc.dir().join("target"))
        .current_dir(workspace)
        .env("RUSTFLAGS", rustflags())
        .env("RUSTDOCFLAGS", "-D warnings")
        .env_remove("CARGO_TARGET_DIR");
    let out = run_command(&mut cmd)?;
    let stdout = lossy(&out.stdout);
    let label = format!("{} ({}): cargo test -p dependency", tc.name, tc.version_line);
    if !out.status.success() {
        return Err(format!("{label} failed:\n{}{}", indent(&stdout), indent(&lossy(&out.stderr))));
    }
    // Each kind of test binary ran its test (a test that was not built
    // would not fail).
    let missing: Vec<&str> = [
        "library_constructors_ran_before_the_test ... ok",
        "test_constructors_ran_before_the_test ... ok",
        "test constructors_ran_before_the_test ... ok",
        "src/lib.rs - boots (line",
    ]
    .into_iter()
    .filter(|line| !stdout.contains(line))
    .collect();
    if missing.is_empty() {
        Ok(())
    } else {
        Err(format!("{label}: no {missing:?} in its output:\n{}", indent(&stdout)))
    }
}

#[test]
fn current_toolchain() {
    check_toolchain(current());
}

#[test]
fn nightly_toolchain() {
    match nightly() {
        Ok(tc) => check_toolchain(&tc),
        Err(reason) => skip("the nightly checks", &reason),
    }
}

/// The oldest compiler the suite can find; its version is the crate's
/// tested `rust-version`.
#[test]
fn oldest_compiler() {
    match debian() {
        Ok(tc) => check_toolchain(&tc),
        Err(reason) => skip("the oldest-compiler checks", &reason),
    }
}

#[test]
fn clippy_is_clean() {
    let tc = current();
    let out = run_command(tc.cargo().args(["clippy", "-V"]));
    if !out.as_ref().map_or(false, |o| o.status.success()) {
        skip("clippy", &format!("`cargo clippy -V` does not work with {}", tc.version_line));
        return;
    }
    // Its own copy of the workspace: the build test may be using the other.
    let dir = tc.dir().join("clippy");
    let workspace = dir.join("workspace");
    sync_fixtures(tc, &fixtures(), &workspace);
    let out = run_command(
        tc.cargo()
            .args(["clippy", "--workspace", "--all-targets", "--target-dir"])
            .arg(dir.join("target"))
            .args(["--", "-D", "warnings", "-D", "clippy::pedantic"])
            .current_dir(&workspace)
            .env_remove("CARGO_TARGET_DIR"),
    )
    .unwrap();
    let stderr = lossy(&out.stderr);
    assert!(out.status.success() && !stderr.contains("warning"), "cargo clippy is not clean:\n{}", indent(&stderr));
}

// ---------------------------------------------------------------------------
// Expanded output.

/// `-Zunpretty=expanded` of `source` through the macro crate `dylib`.
/// Name-resolution errors (see expand/targets.rs) do not matter; the
/// printed crate must be complete.
fn expand(tc: &Toolchain, dylib: &Path, source: &Path, target: Option<&str>) -> Result<String, String> {
    let mut cmd = tc.rustc();
    cmd.args(["--edition", "2021", "--crate-type", "lib", "-Zunpretty=expanded", "--color", "never"])
        .arg("--extern")
        .arg(format!("welm={}", dylib.display()))
        .arg(source);
    if let Some(target) = target {
        cmd.args(["--target", target]);
    }
    if !tc.nightly {
        cmd.env("RUSTC_BOOTSTRAP", "1");
    }
    let out = run_command(&mut cmd)?;
    let text = lossy(&out.stdout);
    if !text.contains("fn main()") && !text.contains("fn end_of_crate()") {
        return Err(format!(
            "expanding {} ({}) printed no complete crate:\n{}",
            source.display(),
            target.unwrap_or("host"),
            indent(&lossy(&out.stderr))
        ));
    }
    Ok(text)
}

/// The registration statics of an expanded crate (the statics that carry
/// `#[used]` or `#[used(…)]`): their names and their attributes.
fn registrations(expanded: &str) -> Vec<(String, Vec<String>)> {
    let lines: Vec<&str> = expanded.lines().map(str::trim).collect();
    let mut out = Vec::new();
    for (i, line) in lines.iter().enumerate() {
        let Some(rest) = line.strip_prefix("static ").or_else(|| line.strip_prefix("pub static ")) else { continue };
        let name = rest.split([':', ' ']).next().unwrap_or("").to_string();
        let attrs: Vec<String> =
            lines[..i].iter().rev().take_while(|l| l.starts_with("#[")).map(|l| l.to_string()).collect();
        if attrs.iter().any(|a| a.starts_with("#[used")) {
            out.push((name, attrs.into_iter().rev().collect()));
        }
    }
    out
}

/// `used_linker` on real nightly: builds, runs, and the #[welm] function's
/// registration carries `#[used(linker)]`; without the feature every
/// registration carries plain `#[used]`. (The feature changes only the
/// function registrations.)
#[test]
fn used_linker_feature() {
    let source = fixtures().join("used_linker").join("src").join("main.rs");
    let used = |expanded: &str| -> Vec<(String, String)> {
        registrations(expanded)
            .into_iter()
            .map(|(name, attrs)| (name, attrs.into_iter().find(|a| a.starts_with("#[used")).unwrap()))
            .collect()
    };

    let plain = expand(current(), &macro_dylib(""), &source, None).unwrap();
    let plain = used(&plain);
    assert_eq!(plain.len(), 3, "three registrations expected without the feature: {plain:?}");
    assert!(plain.iter().all(|(_, u)| u == "#[used]"), "without used_linker: {plain:?}");

    let tc = match nightly() {
        Ok(tc) => tc,
        Err(reason) => return skip("the used_linker build on nightly", &reason),
    };
    let workspace = tc.dir().join("used_linker");
    sync_fixtures(&tc, &fixtures().join("used_linker"), &workspace);
    let artifacts = cargo_json(&tc, &workspace, &["build"]).unwrap();
    let expect = Expect {
        program: Program::Bin("used_linker"),
        stdout: "welm fn: boot\nmain: kept by the linker\nzarn fn: shutdown\n",
        aborts_with: None,
    };
    run_expectation(&expect, &artifacts, "used_linker (nightly)").unwrap();

    let dylib = artifact_file(&artifacts, "welm", "proc-macro").unwrap();
    let linker = used(&expand(&tc, &dylib, &source, None).unwrap());
    let linker: BTreeMap<bool, Vec<&str>> = linker.iter().fold(BTreeMap::new(), |mut m, (name, u)| {
        m.entry(name.starts_with("boot")).or_default().push(u.as_str());
        m
    });
    assert_eq!(linker.get(&true), Some(&vec!["#[used(linker)]"]), "the #[welm] fn registration: {linker:?}");
    assert_eq!(
        linker.get(&false),
        Some(&vec!["#[used]", "#[used]"]),
        "the static and #[zarn] registrations: {linker:?}"
    );
}

// ---------------------------------------------------------------------------
// Targets.

/// A supported target and what the expansion must give it, as
/// core/blocks/targets.def lists them.
struct Supported {
    /// Its target_os, the cfg word ("windows"), or "wasm/" and the
    /// target_os of a WebAssembly row.
    family: String,
    section: String,
    /// The start-up and exit functions go into `.text.startup` and
    /// `.text.exit`.
    text_sections: bool,
    /// Exit functions are registered with `__cxa_atexit`, not `atexit`.
    cxa_atexit: bool,
}

/// The rows of core/blocks/targets.def, as tests/common/targets.sh prints
/// them.
fn supported_targets() -> Vec<Supported> {
    let reader = root().join("tests").join("common").join("targets.sh");
    let out = run_command(Command::new("sh").arg(&reader).arg(root())).unwrap();
    assert!(out.status.success(), "{}: {}", reader.display(), lossy(&out.stderr));
    let rows: Vec<Supported> = lossy(&out.stdout)
        .lines()
        .map(|line| {
            let fields: Vec<&str> = line.split('\t').collect();
            let (selector, cfg, section, exit, text) = match fields[..] {
                [selector, cfg, section, _numbered, exit, text, _threads, _calls] => {
                    (selector, cfg, section, exit, text)
                }
                _ => panic!("targets.sh: odd row {line:?}"),
            };
            Supported {
                family: if selector == "WasmOs" { format!("wasm/{cfg}") } else { cfg.to_string() },
                section: section.to_string(),
                text_sections: text == "StartupAndExit",
                cxa_atexit: exit == "CxaAtexit",
            }
        })
        .collect();
    assert!(rows.iter().any(|t| t.family == "linux"), "targets.def: no rows read");
    rows
}

/// What the compiler made of the macros' output for one target.
struct TargetResult {
    target: String,
    os: String,
    /// The family the target belongs to: its target_os, or "windows" for any
    /// target with the `windows` cfg.
    family: String,
    /// The constructor section of each registration static (None: none).
    sections: Vec<Option<String>>,
    guards: usize,
}

fn cfg_of(tc: &Toolchain, target: &str) -> Result<Vec<(String, Option<String>)>, String> {
    let out = run_command(tc.rustc().args(["--print", "cfg", "--target", target]))?;
    if !out.status.success() {
        return Err(format!("rustc --print cfg --target {target}: {}", lossy(&out.stderr)));
    }
    Ok(lossy(&out.stdout)
        .lines()
        .map(|line| match line.split_once('=') {
            Some((k, v)) => (k.to_string(), Some(v.trim_matches('"').to_string())),
            None => (line.to_string(), None),
        })
        .collect())
}

fn evaluate_target(
    tc: &Toolchain,
    dylib: &Path,
    target: &str,
    supported: &[Supported],
) -> Result<TargetResult, String> {
    let cfg = cfg_of(tc, target)?;
    let value = |key: &str| cfg.iter().find(|(k, _)| k == key).and_then(|(_, v)| v.clone()).unwrap_or_default();
    let os = value("target_os");
    let wasm = format!("wasm/{os}");
    let family = if cfg.iter().any(|(k, v)| k == "windows" && v.is_none()) {
        "windows".to_string()
    } else if cfg.iter().any(|(k, v)| k == "target_family" && v.as_deref() == Some("wasm"))
        && supported.iter().any(|t| t.family == wasm)
    {
        wasm
    } else {
        os.clone()
    };

    let source = fixtures().join("expand").join("targets.rs");
    let expanded = expand(tc, dylib, &source, Some(target))?;
    let constructor_sections: Vec<&str> = supported.iter().map(|t| t.section.as_str()).collect();
    let registrations = registrations(&expanded);
    if registrations.len() != 3 {
        return Err(format!("{target}: expected three registration statics, found {registrations:?}"));
    }
    let mut sections = Vec::new();
    for (name, attrs) in &registrations {
        let found: Vec<&str> = attrs
            .iter()
            .filter_map(|a| a.strip_prefix("#[link_section = \"")?.strip_suffix("\"]"))
            .filter(|s| constructor_sections.contains(s))
            .collect();
        if found.len() > 1 {
            return Err(format!("{target}: {name} has more than one constructor section: {found:?}"));
        }
        sections.push(found.first().map(|s| s.to_string()));
    }
    let guards = expanded.matches("is not supported on the current target").count();

    // The start-up and exit text sections, and __cxa_atexit in place of
    // atexit, are for the rows that say so.
    let row = supported.iter().find(|t| t.family == family);
    let text_sections = expanded.matches("#[link_section = \".text.startup\"]").count()
        + expanded.matches("#[link_section = \".text.exit\"]").count();
    if (text_sections > 0) != row.map_or(false, |t| t.text_sections) {
        return Err(format!("{target} (target_os {os}): {text_sections} .text.startup/.text.exit sections"));
    }
    // Exactly one registration survives the target's `cfg`: atexit, or
    // __cxa_atexit.
    let cxa = expanded.contains("__cxa_atexit(");
    let atexit = expanded.contains("fn atexit(");
    if cxa == atexit || cxa != row.map_or(false, |t| t.cxa_atexit) {
        return Err(format!("{target} (target_os {os}): atexit: {atexit}, __cxa_atexit: {cxa}"));
    }
    Ok(TargetResult { target: target.to_string(), os, family, sections, guards })
}

/// For every target of `rustc --print target-list`: on the supported
/// families every registration static gets exactly that family's
/// constructor section and the guard is off; everywhere else no section
/// applies and the guard fires once per macro use. The table of results is
/// written to target/compat/targets.md.
#[test]
fn target_sections() {
    let tc = current();
    let dylib = macro_dylib("");
    let list = run_command(tc.rustc().args(["--print", "target-list"])).unwrap();
    let targets: Vec<String> = lossy(&list.stdout).lines().map(str::to_string).filter(|t| !t.is_empty()).collect();
    assert!(targets.iter().any(|t| t == "x86_64-unknown-linux-gnu"), "odd target list: {targets:?}");

    let supported = supported_targets();
    let results = std::sync::Mutex::new(Vec::new());
    parallel(&targets, |target| {
        let result = evaluate_target(tc, &dylib, target, &supported)?;
        let expected = supported.iter().find(|t| t.family == result.family).map(|t| t.section.clone());
        let wrong = match &expected {
            Some(section) => result.guards != 0 || result.sections.iter().any(|s| s.as_ref() != Some(section)),
            None => result.guards != 3 || result.sections.iter().any(Option::is_some),
        };
        let line = format!(
            "{target} (target_os {}, family {}): sections {:?}, guard fired {} time(s); expected {}",
            result.os,
            result.family,
            result.sections,
            result.guards,
            match &expected {
                Some(s) => format!("{s} and no guard"),
                None => "no section and the guard".to_string(),
            }
        );
        results.lock().unwrap().push(result);
        if wrong {
            Err(line)
        } else {
            Ok(())
        }
    });
    let results = results.into_inner().unwrap();
    for t in &supported {
        assert!(results.iter().any(|r| r.family == t.family), "the compiler knows no {} target", t.family);
    }
    write_target_table(tc, &results, &supported);
}

fn write_target_table(tc: &Toolchain, results: &[TargetResult], supported: &[Supported]) {
    let mut by_os: BTreeMap<(usize, String), Vec<&TargetResult>> = BTreeMap::new();
    for r in results {
        let rank = supported.iter().position(|t| t.family == r.family).unwrap_or(supported.len());
        let key = if rank < supported.len() { r.family.clone() } else { r.os.clone() };
        by_os.entry((rank, key)).or_default().push(r);
    }
    let mut table = format!(
        "Targets of `rustc --print target-list` ({}), {} in all.\n\n\
         | target_os | targets | constructor section | e.g. |\n|---|---|---|---|\n",
        tc.version_line,
        results.len()
    );
    for ((_, os), rs) in &by_os {
        let section = match &rs[0].sections[0] {
            Some(s) => format!("`{s}`"),
            None => "unsupported (compile error)".to_string(),
        };
        let mut names: Vec<&str> = rs.iter().map(|r| r.target.as_str()).collect();
        names.sort();
        let examples: Vec<&str> = names.into_iter().take(2).collect();
        table.push_str(&format!(
            "| {} | {} | {section} | {} |\n",
            if os.is_empty() { "(none)" } else { os },
            rs.len(),
            examples.join(", ")
        ));
    }
    let path = target_dir().join("compat").join("targets.md");
    fs::create_dir_all(path.parent().unwrap()).unwrap();
    fs::write(&path, table).unwrap();
}
