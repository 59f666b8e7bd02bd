//! Shared by the integration tests that drive the real compiler
//! (tests/programs.rs, tests/compat.rs): paths, building the macro crate,
//! running commands with a time limit, running jobs in parallel, diffs.
#![allow(dead_code)]

use std::collections::HashMap;
use std::env;
use std::fs;
use std::path::PathBuf;
use std::process::{Command, Output, Stdio};
use std::sync::atomic::{AtomicUsize, Ordering};
use std::sync::{Mutex, OnceLock};
use std::thread;
use std::time::{Duration, Instant};

pub fn root() -> PathBuf {
    PathBuf::from(env!("CARGO_MANIFEST_DIR"))
}

pub fn target_dir() -> PathBuf {
    match env::var_os("CARGO_TARGET_DIR") {
        Some(dir) => {
            let dir = PathBuf::from(dir);
            if dir.is_absolute() {
                dir
            } else {
                root().join(dir)
            }
        }
        None => root().join("target"),
    }
}

pub fn scratch(parts: &[&str]) -> PathBuf {
    let mut dir = target_dir().join("harness-tmp");
    for part in parts {
        dir.push(part);
    }
    let _ = fs::remove_dir_all(&dir);
    fs::create_dir_all(&dir).unwrap();
    dir
}

pub fn rustc() -> Command {
    Command::new(env::var_os("RUSTC").unwrap_or_else(|| "rustc".into()))
}

// ---------------------------------------------------------------------------
// Building the macro crate.

/// The proc-macro dylib built with the given comma-separated features (empty
/// for none). Built once per feature set for the whole test binary.
pub fn macro_dylib(features: &str) -> PathBuf {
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

pub fn build_macro(features: &str) -> Result<PathBuf, String> {
    let name =
        if features.is_empty() { "harness".to_string() } else { format!("harness-{}", features.replace(',', "-")) };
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
pub fn json_raw_field<'a>(json: &'a str, key: &str) -> Option<&'a str> {
    let needle = format!("\"{key}\":");
    json.find(&needle).map(|at| &json[at + needle.len()..])
}

/// Reads one JSON string starting at `s` (which must begin with `"`);
/// returns the decoded string and the rest after the closing quote.
pub fn json_string(s: &str) -> Option<(String, &str)> {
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

pub fn json_string_field(json: &str, key: &str) -> Option<String> {
    json_string(json_raw_field(json, key)?).map(|(s, _)| s)
}

pub fn json_string_array(json: &str, key: &str) -> Vec<String> {
    let mut out = Vec::new();
    let Some(mut rest) = json_raw_field(json, key).and_then(|r| r.strip_prefix('[')) else { return out };
    while let Some((s, after)) = json_string(rest.trim_start()) {
        out.push(s);
        rest = after.trim_start().strip_prefix(',').unwrap_or(after);
    }
    out
}

// ---------------------------------------------------------------------------
// Running jobs in parallel and reporting.

pub fn parallel<T: Sync>(jobs: &[T], run: impl Fn(&T) -> Result<(), String> + Sync) {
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

/// Runs a command to completion; a program still running after ten minutes
/// is killed (a hang must not hang the whole suite). The bound is for hangs
/// only: on a two-CPU machine, a release build of a whole compat workspace,
/// three toolchains at once, takes more than a minute.
pub fn run_command(cmd: &mut Command) -> Result<Output, String> {
    let (status, stdout, stderr) = run_within(cmd, Duration::from_secs(600))?;
    let status = status.ok_or_else(|| format!("{cmd:?} did not finish within ten minutes and was killed"))?;
    Ok(Output { status, stdout, stderr })
}

/// Runs a command with its output collected: its exit status, `None` if it
/// was still running after `limit` and was killed, and what it printed.
pub fn run_within(
    cmd: &mut Command,
    limit: Duration,
) -> Result<(Option<std::process::ExitStatus>, Vec<u8>, Vec<u8>), String> {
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
            break Some(status);
        }
        if start.elapsed() > limit {
            let _ = child.kill();
            let _ = child.wait();
            break None;
        }
        thread::sleep(Duration::from_millis(5));
    };
    Ok((status, out_reader.join().unwrap(), err_reader.join().unwrap()))
}

/// A line diff of two texts: `-` for lines only in the expected text, `+`
/// for lines only in the actual one; each changed run shows its `-` lines
/// before its `+` lines.
pub fn diff(expected: &str, actual: &str) -> String {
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

pub fn lossy(bytes: &[u8]) -> String {
    String::from_utf8_lossy(bytes).into_owned()
}

pub fn indent(text: &str) -> String {
    text.lines().map(|l| format!("    {l}\n")).collect()
}

pub fn describe_status(code: Option<i32>, signal: Option<i32>) -> String {
    match (code, signal) {
        (Some(code), _) => format!("exit status {code}"),
        (None, Some(signal)) => format!("death by signal {signal}"),
        (None, None) => "an unknown end".to_string(),
    }
}

#[cfg(unix)]
pub fn signal_of(status: &std::process::ExitStatus) -> Option<i32> {
    use std::os::unix::process::ExitStatusExt;
    status.signal()
}

#[cfg(not(unix))]
pub fn signal_of(_: &std::process::ExitStatus) -> Option<i32> {
    None
}

// ---------------------------------------------------------------------------
// Reading `cargo build --message-format=json`.

/// One `compiler-artifact` line of cargo's JSON output.
pub struct Artifact {
    /// The target's name (the binary's or library's name).
    pub name: String,
    /// The target's kinds: "bin", "lib", "cdylib", "proc-macro", "test", …
    pub kinds: Vec<String>,
    pub filenames: Vec<String>,
    pub executable: Option<String>,
}

/// The artifacts and the rendered compiler messages in cargo's JSON output.
pub fn cargo_artifacts(stdout: &str) -> (Vec<Artifact>, String) {
    let mut artifacts = Vec::new();
    let mut messages = String::new();
    for line in stdout.lines() {
        if line.contains("\"reason\":\"compiler-message\"") {
            if let Some(rendered) = json_string_field(line, "rendered") {
                messages.push_str(&rendered);
            }
        }
        if !line.contains("\"reason\":\"compiler-artifact\"") {
            continue;
        }
        let Some(target) = json_raw_field(line, "target") else { continue };
        artifacts.push(Artifact {
            name: json_string_field(target, "name").unwrap_or_default(),
            kinds: json_string_array(target, "kind"),
            filenames: json_string_array(line, "filenames"),
            executable: json_string_field(line, "executable"),
        });
    }
    (artifacts, messages)
}
