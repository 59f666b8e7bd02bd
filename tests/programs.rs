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
//! * `// welm-features: used_linker` — use the macro crate built with these
//!   features.
//! * `// nightly` — compile with RUSTC_BOOTSTRAP=1 (for `#![feature]`).
//! * `// aux: dep.rs` — build tests/run/aux/dep.rs as an rlib first and pass
//!   it as `--extern dep`.
//!
//! `WELM_BLESS=1 cargo test` rewrites the expected .stderr and .stdout files.

use std::collections::HashMap;
use std::env;
use std::fs;
use std::path::{Path, PathBuf};
use std::process::{Command, Output, Stdio};
use std::sync::atomic::{AtomicUsize, Ordering};
use std::sync::{Mutex, OnceLock};
use std::thread;
use std::time::{Duration, Instant};

const ALL_EDITIONS: [&str; 4] = ["2015", "2018", "2021", "2024"];

fn root() -> PathBuf {
    PathBuf::from(env!("CARGO_MANIFEST_DIR"))
}

fn target_dir() -> PathBuf {
    match env::var_os("CARGO_TARGET_DIR") {
        Some(dir) => {
            let dir = PathBuf::from(dir);
            if dir.is_absolute() { dir } else { root().join(dir) }
        }
        None => root().join("target"),
    }
}

fn scratch(parts: &[&str]) -> PathBuf {
    let mut dir = target_dir().join("harness-tmp");
    for part in parts {
        dir.push(part);
    }
    let _ = fs::remove_dir_all(&dir);
    fs::create_dir_all(&dir).unwrap();
    dir
}

fn rustc() -> Command {
    Command::new(env::var_os("RUSTC").unwrap_or_else(|| "rustc".into()))
}

fn blessing() -> bool {
    env::var_os("WELM_BLESS").map_or(false, |v| v != "0" && !v.is_empty())
}

// ---------------------------------------------------------------------------
// Building the macro crate.

/// The proc-macro dylib built with the given comma-separated features (empty
/// for none). Built once per feature set for the whole test binary.
fn macro_dylib(features: &str) -> PathBuf {
    static BUILT: OnceLock<Mutex<HashMap<String, &'static OnceLock<Result<PathBuf, String>>>>> = OnceLock::new();
    let cell = {
        let mut map = BUILT.get_or_init(Default::default).lock().unwrap();
        *map.entry(features.to_string()).or_insert_with(|| Box::leak(Box::new(OnceLock::new())))
    };
    match cell.get_or_init(|| build_macro(features)) {
        Ok(path) => path.clone(),
        Err(e) => panic!("{e}"),
    }
}

fn build_macro(features: &str) -> Result<PathBuf, String> {
    let name = if features.is_empty() { "harness".to_string() } else { format!("harness-{}", features.replace(',', "-")) };
    let dir = target_dir().join(name);
    let mut rustflags = env::var("RUSTFLAGS").unwrap_or_default();
    rustflags.push_str(" -D warnings");
    let mut cmd = Command::new(env::var_os("CARGO").unwrap_or_else(|| "cargo".into()));
    cmd.args(["build", "--lib", "--message-format=json", "--manifest-path"])
        .arg(root().join("Cargo.toml"))
        .arg("--target-dir")
        .arg(&dir)
        .env("RUSTFLAGS", rustflags.trim())
        .stdin(Stdio::null());
    if !features.is_empty() {
        cmd.args(["--features", features]);
    }
    let out = cmd.output().map_err(|e| format!("cannot run cargo: {e}"))?;
    let stdout = String::from_utf8_lossy(&out.stdout);
    let mut messages = String::new();
    let mut dylib = None;
    for line in stdout.lines() {
        if line.contains("\"reason\":\"compiler-message\"") {
            if let Some(rendered) = json_string_field(line, "rendered") {
                messages.push_str(&rendered);
            }
        }
        if line.contains("\"reason\":\"compiler-artifact\"") && line.contains("\"proc-macro\"") {
            let Some(target) = json_raw_field(line, "target") else { continue };
            if json_string_field(target, "name").as_deref() != Some("welm") {
                continue;
            }
            dylib = json_string_array(line, "filenames").into_iter().next();
        }
    }
    if !out.status.success() {
        return Err(format!(
            "building the welm proc-macro failed:\n{messages}\n{}",
            String::from_utf8_lossy(&out.stderr)
        ));
    }
    if !messages.is_empty() {
        return Err(format!("building the welm proc-macro printed diagnostics:\n{messages}"));
    }
    dylib.map(PathBuf::from).ok_or_else(|| format!("no proc-macro artifact in cargo's output:\n{stdout}"))
}

/// The text right after `"key":` (the rest of the line).
fn json_raw_field<'a>(json: &'a str, key: &str) -> Option<&'a str> {
    let needle = format!("\"{key}\":");
    json.find(&needle).map(|at| &json[at + needle.len()..])
}

/// Reads one JSON string starting at `s` (which must begin with `"`);
/// returns the decoded string and the rest after the closing quote.
fn json_string(s: &str) -> Option<(String, &str)> {
    let mut chars = s.strip_prefix('"')?.char_indices();
    let mut out = String::new();
    while let Some((i, c)) = chars.next() {
        match c {
            '"' => return Some((out, &s[i + 2..])),
            '\\' => match chars.next()?.1 {
                'n' => out.push('\n'),
                't' => out.push('\t'),
                'r' => out.push('\r'),
                'u' => {
                    let hex: String = (0..4).filter_map(|_| chars.next().map(|(_, c)| c)).collect();
                    out.push(u32::from_str_radix(&hex, 16).ok().and_then(char::from_u32).unwrap_or('\u{fffd}'));
                }
                other => out.push(other),
            },
            c => out.push(c),
        }
    }
    None
}

fn json_string_field(json: &str, key: &str) -> Option<String> {
    json_string(json_raw_field(json, key)?).map(|(s, _)| s)
}

fn json_string_array(json: &str, key: &str) -> Vec<String> {
    let mut out = Vec::new();
    let Some(mut rest) = json_raw_field(json, key).and_then(|r| r.strip_prefix('[')) else { return out };
    while let Some((s, after)) = json_string(rest.trim_start()) {
        out.push(s);
        rest = after.trim_start().strip_prefix(',').unwrap_or(after);
    }
    out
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
// Running jobs in parallel and reporting.

fn parallel<T: Sync>(jobs: &[T], run: impl Fn(&T) -> Result<(), String> + Sync) {
    let next = AtomicUsize::new(0);
    let failures = Mutex::new(Vec::new());
    let workers = thread::available_parallelism().map_or(4, |n| n.get()).min(jobs.len().max(1));
    thread::scope(|s| {
        for _ in 0..workers {
            s.spawn(|| loop {
                let i = next.fetch_add(1, Ordering::SeqCst);
                let Some(job) = jobs.get(i) else { break };
                if let Err(e) = run(job) {
                    failures.lock().unwrap().push((i, e));
                }
            });
        }
    });
    let mut failures = failures.into_inner().unwrap();
    if failures.is_empty() {
        return;
    }
    failures.sort_by_key(|(i, _)| *i);
    let mut report = format!("{} of {} cases failed:\n", failures.len(), jobs.len());
    for (_, e) in &failures {
        report.push_str("\n========================================\n");
        report.push_str(e);
        if !e.ends_with('\n') {
            report.push('\n');
        }
    }
    panic!("{report}");
}

/// Runs a command to completion; a program still running after a minute is
/// killed (a hang must not hang the whole suite).
fn run_command(cmd: &mut Command) -> Result<Output, String> {
    let mut child = cmd
        .stdin(Stdio::null())
        .stdout(Stdio::piped())
        .stderr(Stdio::piped())
        .spawn()
        .map_err(|e| format!("cannot start {cmd:?}: {e}"))?;
    let stdout = child.stdout.take().unwrap();
    let stderr = child.stderr.take().unwrap();
    let read = |mut r: Box<dyn std::io::Read + Send>| {
        thread::spawn(move || {
            let mut buf = Vec::new();
            let _ = r.read_to_end(&mut buf);
            buf
        })
    };
    let out_reader = read(Box::new(stdout));
    let err_reader = read(Box::new(stderr));
    let start = Instant::now();
    let status = loop {
        if let Some(status) = child.try_wait().map_err(|e| e.to_string())? {
            break status;
        }
        if start.elapsed() > Duration::from_secs(60) {
            let _ = child.kill();
            let _ = child.wait();
            return Err(format!("{cmd:?} did not finish within a minute and was killed"));
        }
        thread::sleep(Duration::from_millis(5));
    };
    Ok(Output { status, stdout: out_reader.join().unwrap(), stderr: err_reader.join().unwrap() })
}

/// A line diff of two texts: `-` for lines only in the expected text, `+`
/// for lines only in the actual one; each changed run shows its `-` lines
/// before its `+` lines.
fn diff(expected: &str, actual: &str) -> String {
    let a: Vec<&str> = expected.lines().collect();
    let b: Vec<&str> = actual.lines().collect();
    // Longest common subsequence table, from the back.
    let mut lcs = vec![vec![0usize; b.len() + 1]; a.len() + 1];
    for i in (0..a.len()).rev() {
        for j in (0..b.len()).rev() {
            lcs[i][j] = if a[i] == b[j] { lcs[i + 1][j + 1] + 1 } else { lcs[i + 1][j].max(lcs[i][j + 1]) };
        }
    }
    let mut out = String::new();
    let (mut removed, mut added) = (String::new(), String::new());
    let flush = |out: &mut String, removed: &mut String, added: &mut String| {
        out.push_str(removed);
        out.push_str(added);
        removed.clear();
        added.clear();
    };
    let (mut i, mut j) = (0, 0);
    while i < a.len() || j < b.len() {
        if i < a.len() && j < b.len() && a[i] == b[j] {
            flush(&mut out, &mut removed, &mut added);
            out.push_str(&format!("  {}\n", a[i]));
            i += 1;
            j += 1;
        } else if j < b.len() && (i == a.len() || lcs[i][j + 1] >= lcs[i + 1][j]) {
            added.push_str(&format!("+ {}\n", b[j]));
            j += 1;
        } else {
            removed.push_str(&format!("- {}\n", a[i]));
            i += 1;
        }
    }
    flush(&mut out, &mut removed, &mut added);
    if expected.ends_with('\n') != actual.ends_with('\n') {
        out.push_str("(the texts differ in the final newline)\n");
    }
    out
}

fn lossy(bytes: &[u8]) -> String {
    String::from_utf8_lossy(bytes).into_owned()
}

fn indent(text: &str) -> String {
    text.lines().map(|l| format!("    {l}\n")).collect()
}

// ---------------------------------------------------------------------------
// Run-pass programs.

struct RunJob {
    source: PathBuf,
    edition: String,
    /// Extra codegen flags and a short name for them.
    profile: (&'static str, &'static [&'static str]),
    bless: bool,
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
            jobs.push(RunJob { source: source.clone(), edition: edition.clone(), profile: DEBUG, bless: k == 0 });
        }
        // Optimised, single codegen unit and fat LTO: the registrations must
        // survive dead-code elimination.
        let release_edition = if editions.iter().any(|e| e == "2021") { "2021".to_string() } else { editions[0].clone() };
        jobs.push(RunJob { source, edition: release_edition, profile: RELEASE, bless: false });
    }
    parallel(&jobs, run_one);
}

fn run_one(job: &RunJob) -> Result<(), String> {
    let name = stem(&job.source);
    let label = format!("run/{name}.rs (edition {}, {})", job.edition, job.profile.0);
    let text = fs::read_to_string(&job.source).unwrap();
    let h = header(&text);
    let dylib = macro_dylib(&h.features);
    let dir = scratch(&["run", &format!("{name}-{}-{}", job.edition, job.profile.0)]);

    let base = |cmd: &mut Command, edition: &str| {
        cmd.arg("--edition")
            .arg(edition)
            .arg("--extern")
            .arg(format!("welm={}", dylib.display()))
            .args(["-D", "warnings", "--color", "never"])
            .args(job.profile.1)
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
            return Err(format!("{label}: the auxiliary crate {aux} did not compile:\n{}", indent(&lossy(&out.stderr))));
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
    cmd.arg("-o").arg(&exe).arg(&job.source);
    let out = run_command(&mut cmd)?;
    if !out.status.success() || !out.stderr.is_empty() {
        return Err(format!(
            "{label}: {}:\n{}",
            if out.status.success() { "the compiler printed diagnostics" } else { "did not compile" },
            indent(&lossy(&out.stderr))
        ));
    }

    let out = run_command(Command::new(&exe).current_dir(&dir))?;
    let mut problems = Vec::new();
    let (got, want) = (describe_status(out.status.code(), signal_of(&out.status)), describe_status(
        if h.signal.is_some() { None } else { Some(h.exit.unwrap_or(0)) },
        h.signal,
    ));
    if got != want {
        problems.push(format!("expected {want}, got {got}"));
    }
    let actual = lossy(&out.stdout);
    let expected_path = job.source.with_extension("stdout");
    let expected = fs::read_to_string(&expected_path).unwrap_or_default();
    let matches = if h.unordered { sorted_lines(&expected) == sorted_lines(&actual) } else { expected == actual };
    if !matches {
        if blessing() && job.bless {
            fs::write(&expected_path, &actual).unwrap();
        } else {
            let (e, a) = if h.unordered { (sorted_lines(&expected), sorted_lines(&actual)) } else { (expected, actual.clone()) };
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

fn describe_status(code: Option<i32>, signal: Option<i32>) -> String {
    match (code, signal) {
        (Some(code), _) => format!("exit status {code}"),
        (None, Some(signal)) => format!("death by signal {signal}"),
        (None, None) => "an unknown end".to_string(),
    }
}

fn sorted_lines(text: &str) -> String {
    let mut lines: Vec<&str> = text.lines().collect();
    lines.sort();
    lines.iter().map(|l| format!("{l}\n")).collect()
}

#[cfg(unix)]
fn signal_of(status: &std::process::ExitStatus) -> Option<i32> {
    use std::os::unix::process::ExitStatusExt;
    status.signal()
}

#[cfg(not(unix))]
fn signal_of(_: &std::process::ExitStatus) -> Option<i32> {
    None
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
        Command::new(&cc).args(["-std=c99", "-Wall", "-Werror", "-o"]).arg(&loader).arg(dir.join("loader.c")).arg("-ldl"),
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
                    return Err(format!("the library ({}) did not compile cleanly:\n{}", profile.0, indent(&lossy(&out.stderr))));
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
