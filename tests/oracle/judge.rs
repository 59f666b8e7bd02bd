//! Builds both programs of a batch with the real compiler, runs them and
//! judges each pair: both compile or neither, the same diagnostics (level,
//! code and message: spans inside an expansion differ by nature, so they
//! are left out), the same exit and the same output.
//!
//! A batch compiles without `-D warnings`, so that one pair's warning does
//! not keep the others from running; a warning then counts as what it
//! would be under `-D warnings`, an error of that pair. A pair whose
//! diagnostics or output differ in the batch, or that has an error, is
//! judged again alone, under `-D warnings`; the rest of its batch is
//! rebuilt without it. A batch that fails in a way no pair can be blamed
//! for (a crash at load, a link error) is split in halves.

use crate::common::{describe_status, lossy, run_within, signal_of};
use crate::expr::Lang;
use crate::json::{self, Json};
use crate::pair::{Pair, Side};
use crate::render::{self, module_name, Program};
use crate::toolchain::Toolchain;
use std::collections::HashMap;
use std::fs;
use std::path::{Path, PathBuf};
use std::process::Command;
use std::sync::atomic::{AtomicUsize, Ordering};
use std::time::Duration;

#[derive(Clone, Debug, PartialEq, Eq, PartialOrd, Ord)]
pub struct Diag {
    pub level: String,
    pub code: String,
    pub message: String,
}

impl Diag {
    pub fn is_lint(&self) -> bool {
        !self.code.is_empty() && !self.code.starts_with('E')
    }

    fn show(&self) -> String {
        if self.code.is_empty() {
            format!("{}: {}", self.level, self.message)
        } else {
            format!("{}[{}]: {}", self.level, self.code, self.message)
        }
    }
}

pub struct Built {
    pub ok: bool,
    /// Diagnostics by module; `None` for those no module's lines hold.
    pub diags: Vec<(Option<String>, Diag)>,
    pub rendered: String,
    pub exe: Option<PathBuf>,
    dir: PathBuf,
}

impl Drop for Built {
    fn drop(&mut self) {
        // ORACLE_KEEP leaves the programs for a look.
        if std::env::var_os("ORACLE_KEEP").is_none() {
            let _ = fs::remove_dir_all(&self.dir);
        }
    }
}

pub struct Ran {
    pub status: String,
    pub success: bool,
    pub stdout: String,
    pub stderr: String,
}

#[derive(Clone, Debug)]
pub struct Finding {
    pub class: &'static str,
    pub signature: String,
    /// What each side said: diagnostics and output.
    pub detail: String,
}

pub struct Ctx<'a> {
    pub tc: &'a Toolchain,
    pub lang: Lang,
    pub work: PathBuf,
    pub compiles: &'a AtomicUsize,
    /// Pairs that agree by failing to compile on both sides.
    pub both_fail: &'a AtomicUsize,
}

static NEXT_DIR: AtomicUsize = AtomicUsize::new(0);

impl Ctx<'_> {
    fn fresh_dir(&self) -> PathBuf {
        let n = NEXT_DIR.fetch_add(1, Ordering::SeqCst);
        let dir = self.work.join(format!("b{n}"));
        let _ = fs::remove_dir_all(&dir);
        fs::create_dir_all(&dir).unwrap();
        dir
    }

    fn rustc(&self, dir: &Path, side: Side, flags: &[&str]) -> Command {
        let mut cmd = Command::new(&self.tc.rustc);
        cmd.arg("--edition")
            .arg(self.lang.edition.to_string())
            .args(["--error-format=json", "-C", "debuginfo=0", "--color", "never"])
            .args(flags)
            .arg("-L")
            .arg(format!("dependency={}", dir.display()))
            .env_remove("RUST_BACKTRACE")
            .env_remove("RUSTFLAGS");
        if side == Side::Macro {
            cmd.arg("--extern").arg(format!("welm={}", self.tc.dylib.display()));
            cmd.arg("-L").arg(format!("dependency={}", self.tc.dylib.parent().unwrap().display()));
        }
        cmd
    }

    /// Compiles one side: the library first (if any), then the binary.
    pub fn build(&self, prog: &Program, side: Side, flags: &[&str]) -> Built {
        let dir = self.fresh_dir();
        let mut built = Built { ok: true, diags: vec![], rendered: String::new(), exe: None, dir: dir.clone() };
        if let Some(lib) = &prog.lib {
            let path = dir.join("lib.rs");
            fs::write(&path, &lib.text).unwrap();
            let mut cmd = self.rustc(&dir, side, flags);
            cmd.args(["--crate-type", "rlib", "--crate-name", "oracle_lib", "-o"])
                .arg(dir.join("liboracle_lib.rlib"))
                .arg(&path);
            if !self.compile(&mut cmd, &lib.ranges, "lib.rs", &mut built) {
                return built;
            }
        }
        let path = dir.join("main.rs");
        fs::write(&path, &prog.bin.text).unwrap();
        let exe = dir.join("oracle_bin");
        let mut cmd = self.rustc(&dir, side, flags);
        cmd.args(["--crate-type", "bin", "--crate-name", "oracle_bin", "-o"]).arg(&exe).arg(&path);
        if prog.lib.is_some() {
            cmd.arg("--extern").arg(format!("oracle_lib={}", dir.join("liboracle_lib.rlib").display()));
        }
        if self.compile(&mut cmd, &prog.bin.ranges, "main.rs", &mut built) {
            built.exe = Some(exe);
        }
        built
    }

    fn compile(&self, cmd: &mut Command, ranges: &[(String, usize, usize)], file: &str, built: &mut Built) -> bool {
        self.compiles.fetch_add(1, Ordering::Relaxed);
        let out = match run_limited(cmd, Duration::from_secs(300)) {
            Ok(out) => out,
            Err(e) => {
                built.ok = false;
                built.diags.push((None, Diag { level: "error".into(), code: String::new(), message: e.clone() }));
                built.rendered.push_str(&e);
                return false;
            }
        };
        for line in out.stderr.lines() {
            let Some(j) = line.strip_prefix('{').and_then(|_| json::parse(line)) else {
                if !line.trim().is_empty() {
                    built.rendered.push_str(line);
                    built.rendered.push('\n');
                    built.diags.push((None, Diag { level: "error".into(), code: String::new(), message: line.into() }));
                }
                continue;
            };
            let level = j.get("level").str().unwrap_or("").to_string();
            let message = j.get("message").str().unwrap_or("").to_string();
            if let Some(r) = j.get("rendered").str() {
                built.rendered.push_str(r);
            }
            if level == "failure-note"
                || message.starts_with("aborting due to")
                || message.ends_with("warning emitted")
                || message.ends_with("warnings emitted")
            {
                continue;
            }
            let code = j.get("code").get("code").str().unwrap_or("").to_string();
            let module = attribute(&j, file, ranges);
            built.diags.push((module, Diag { level, code, message: normalize_space(&message) }));
        }
        if !out.success {
            built.ok = false;
        }
        out.success
    }

    pub fn run(&self, exe: &Path) -> Ran {
        match run_limited(Command::new(exe).current_dir(exe.parent().unwrap()), Duration::from_secs(60)) {
            Ok(out) => out_to_ran(out),
            Err(e) => Ran { status: e, success: false, stdout: String::new(), stderr: String::new() },
        }
    }
}

fn out_to_ran(out: Limited) -> Ran {
    Ran { status: out.status, success: out.success, stdout: out.stdout, stderr: out.stderr }
}

fn normalize_space(s: &str) -> String {
    s.split_whitespace().collect::<Vec<_>>().join(" ")
}

/// The module whose lines hold the diagnostic's primary span, followed
/// out of macro expansions to the call site in our file.
fn attribute(j: &Json, file: &str, ranges: &[(String, usize, usize)]) -> Option<String> {
    let spans = j.get("spans").items();
    let primary = spans.iter().find(|s| s.get("is_primary").bool()).or(spans.first())?;
    let mut span = primary;
    for _ in 0..64 {
        let name = span.get("file_name").str().unwrap_or("");
        if name.ends_with(file) {
            let line = span.get("line_start").num()? as usize;
            return ranges.iter().find(|(_, a, b)| (*a..=*b).contains(&line)).map(|(m, _, _)| m.clone());
        }
        let next = span.get("expansion").get("span");
        if *next == Json::Null {
            return None;
        }
        span = next;
    }
    None
}

pub struct Limited {
    pub status: String,
    pub success: bool,
    pub stdout: String,
    pub stderr: String,
}

/// Runs a command with a time limit (a program that hangs is killed).
pub fn run_limited(cmd: &mut Command, limit: Duration) -> Result<Limited, String> {
    let (status, stdout, stderr) = run_within(cmd, limit)?;
    let (stdout, stderr) = (lossy(&stdout), lossy(&stderr));
    Ok(match status {
        Some(s) => Limited { status: describe_status(s.code(), signal_of(&s)), success: s.success(), stdout, stderr },
        None => Limited { status: format!("killed after {} s", limit.as_secs()), success: false, stdout, stderr },
    })
}

// ---------------------------------------------------------------------------
// Judging.

/// Shortens identifiers in backticks so that one fault in many pairs gives
/// one signature.
pub fn shape(message: &str) -> String {
    let mut out = String::new();
    let mut inside = false;
    for ch in message.chars() {
        if ch == '`' {
            if inside {
                out.push_str("…`");
            } else {
                out.push('`');
            }
            inside = !inside;
        } else if !inside {
            out.push(ch);
        }
    }
    let mut s: String = out.chars().take(140).collect();
    // Counts in messages ("2 previous errors") vary with the batch.
    s = s.chars().map(|c| if c.is_ascii_digit() { '#' } else { c }).collect();
    s
}

fn multiset_diff(a: &[Diag], b: &[Diag]) -> (Vec<Diag>, Vec<Diag>) {
    let mut b_left: Vec<Option<&Diag>> = b.iter().map(Some).collect();
    let mut only_a = Vec::new();
    for d in a {
        if let Some(slot) = b_left.iter_mut().find(|x| x.map_or(false, |x| x == d)) {
            *slot = None;
        } else {
            only_a.push(d.clone());
        }
    }
    (only_a, b_left.into_iter().flatten().cloned().collect())
}

/// Compares the diagnostics of two sides; `None` if they agree.
fn compare_diags(m: &[Diag], r: &[Diag], m_ok: bool, r_ok: bool) -> Option<(&'static str, String, String)> {
    let (only_m, only_r) = multiset_diff(m, r);
    if only_m.is_empty() && only_r.is_empty() {
        return None;
    }
    // An error stops the compiler before some lint passes, so lints one
    // side lacks may only be lints it never reached: a differing error is
    // the disagreement, lints only when no error differs.
    let first = |pred: &dyn Fn(&Diag) -> bool| {
        only_m
            .iter()
            .find(|d| pred(d))
            .map(|d| ("macro", d))
            .or_else(|| only_r.iter().find(|d| pred(d)).map(|d| ("reference", d)))
    };
    let (which, d) = first(&|d: &Diag| d.level == "error" && !d.is_lint())
        .or_else(|| first(&|d: &Diag| !d.is_lint()))
        .or_else(|| first(&|_: &Diag| true))
        .unwrap();
    // The class is what the first differing diagnostic is, so that an
    // unrelated error elsewhere (one both programs have) does not change
    // it while the pair shrinks.
    let _ = (m_ok, r_ok);
    let class = if d.is_lint() {
        "lints"
    } else if d.level != "error" {
        "warnings"
    } else if which == "macro" {
        "macro-rejects"
    } else {
        "macro-accepts"
    };
    let sig = format!("only the {which} says {}: {}", d.level, shape(&d.message));
    let sig = if d.code.is_empty() { sig } else { format!("{sig} [{}]", d.code) };
    let mut diff = String::new();
    for (who, ds) in [("macro", &only_m), ("reference", &only_r)] {
        if !ds.is_empty() {
            diff.push_str(&format!("// only in the {who} program's diagnostics:\n"));
            for d in ds.iter() {
                diff.push_str(&format!("//     {}\n", d.show()));
            }
        }
    }
    Some((class, sig, diff))
}

fn compare_runs(m: &Ran, r: &Ran) -> Option<String> {
    if m.status != r.status {
        return Some(format!("macro program: {}, reference: {}", m.status, r.status));
    }
    if m.stdout != r.stdout {
        return Some("the programs print different output".into());
    }
    None
}

fn detail(pair_programs: &(Program, Program), m: &Built, r: &Built, runs: Option<(&Ran, &Ran)>) -> String {
    let mut s = String::new();
    for (side, prog, built) in [("macro", &pair_programs.0, m), ("reference", &pair_programs.1, r)] {
        s.push_str(&format!("// ===== {side} program: main.rs\n{}", prog.bin.text));
        if let Some(lib) = &prog.lib {
            s.push_str(&format!("// ===== {side} program: lib.rs (#![no_std] library)\n{}", lib.text));
        }
        s.push_str(&format!("// ===== {side} compiler says:\n{}\n", comment(&built.rendered)));
    }
    if let Some((rm, rr)) = runs {
        s.push_str(&format!(
            "// ===== macro program run: {}\n{}\n// stderr:\n{}\n// ===== reference program run: {}\n{}\n// stderr:\n{}\n",
            rm.status,
            comment(&rm.stdout),
            comment(&rm.stderr),
            rr.status,
            comment(&rr.stdout),
            comment(&rr.stderr)
        ));
    }
    s
}

fn comment(text: &str) -> String {
    text.lines().map(|l| format!("// {l}\n")).collect()
}

fn programs(pairs: &[(usize, &Pair)], lang: Lang) -> (Program, Program) {
    (render::program(pairs, lang, Side::Macro), render::program(pairs, lang, Side::Reference))
}

/// One pair alone, under `-D warnings`.
pub fn judge_single(ctx: &Ctx, index: usize, pair: &Pair) -> Option<Finding> {
    judge_programs(ctx, &programs(&[(index, pair)], ctx.lang))
}

/// Two programs, the macro's and the reference, under `-D warnings`.
pub fn judge_programs(ctx: &Ctx, progs: &(Program, Program)) -> Option<Finding> {
    let deny = ["-D", "warnings"];
    let m = ctx.build(&progs.0, Side::Macro, &deny);
    let r = ctx.build(&progs.1, Side::Reference, &deny);
    let md: Vec<Diag> = m.diags.iter().map(|(_, d)| d.clone()).collect();
    let rd: Vec<Diag> = r.diags.iter().map(|(_, d)| d.clone()).collect();
    if let Some((class, signature, diff)) = compare_diags(&md, &rd, m.ok, r.ok) {
        return Some(Finding { class, signature, detail: diff + &detail(progs, &m, &r, None) });
    }
    let (m, r) = if m.ok && r.ok {
        (m, r)
    } else if md.iter().chain(&rd).all(|d| d.is_lint()) {
        // Both stopped on the same lints: run what they would build
        // without them.
        let cap = ["--cap-lints", "warn"];
        (ctx.build(&progs.0, Side::Macro, &cap), ctx.build(&progs.1, Side::Reference, &cap))
    } else {
        ctx.both_fail.fetch_add(1, Ordering::Relaxed);
        // ORACLE_BOTH_FAIL=FILE collects what such pairs fail with: a
        // generator that writes invalid programs shows up there.
        if let Some(path) = std::env::var_os("ORACLE_BOTH_FAIL") {
            use std::io::Write;
            if let Ok(mut f) = fs::OpenOptions::new().create(true).append(true).open(path) {
                let first = md.iter().find(|d| d.level == "error").map_or(String::new(), |d| d.show());
                let text = &progs.1.bin.text;
                let module = text.find("pub mod p").map_or("", |at| &text[at..]);
                let _ = writeln!(f, "{first}\n{module}");
            }
        }
        return None;
    };
    if !(m.ok && r.ok) {
        let md: Vec<Diag> = m.diags.iter().map(|(_, d)| d.clone()).collect();
        let rd: Vec<Diag> = r.diags.iter().map(|(_, d)| d.clone()).collect();
        return compare_diags(&md, &rd, m.ok, r.ok).map(|(class, signature, diff)| Finding {
            class,
            signature,
            detail: diff + &detail(progs, &m, &r, None),
        });
    }
    let (rm, rr) = (ctx.run(m.exe.as_ref().unwrap()), ctx.run(r.exe.as_ref().unwrap()));
    compare_runs(&rm, &rr).map(|signature| Finding {
        class: "run",
        signature,
        detail: detail(progs, &m, &r, Some((&rm, &rr))),
    })
}

fn lines_of(text: &str, m: &str) -> Vec<String> {
    let prefix = format!("[{m}] ");
    text.lines().filter(|l| l.starts_with(&prefix)).map(str::to_string).collect()
}

fn global_lines(text: &str) -> Vec<String> {
    text.lines().filter(|l| !l.starts_with("[p")).map(str::to_string).collect()
}

/// A batch: the verdict for every pair in it.
pub fn judge_batch(ctx: &Ctx, pairs: &[(usize, &Pair)]) -> Vec<(usize, Option<Finding>)> {
    if pairs.len() == 1 {
        return vec![(pairs[0].0, judge_single(ctx, pairs[0].0, pairs[0].1))];
    }
    if pairs.is_empty() {
        return vec![];
    }
    let progs = programs(pairs, ctx.lang);
    let m = ctx.build(&progs.0, Side::Macro, &[]);
    let r = ctx.build(&progs.1, Side::Reference, &[]);
    let split = |ctx: &Ctx| {
        let (a, b) = pairs.split_at(pairs.len() / 2);
        let mut v = judge_batch(ctx, a);
        v.extend(judge_batch(ctx, b));
        v
    };
    let unattributed =
        |b: &Built| b.diags.iter().filter(|(m, _)| m.is_none()).map(|(_, d)| d.clone()).collect::<Vec<_>>();
    let (um, ur) = (unattributed(&m), unattributed(&r));
    if um != ur {
        return split(ctx);
    }
    // Pairs whose diagnostics differ, or that have an error: alone.
    let mut suspects = Vec::new();
    for (i, _) in pairs {
        let name = module_name(*i);
        let of = |b: &Built| {
            let mut v: Vec<Diag> =
                b.diags.iter().filter(|(m, _)| m.as_deref() == Some(&name)).map(|(_, d)| d.clone()).collect();
            v.sort();
            v
        };
        let (dm, dr) = (of(&m), of(&r));
        if dm != dr || dm.iter().any(|d| d.level == "error") {
            suspects.push(*i);
        }
    }
    let mut verdicts = Vec::new();
    if !(m.ok && r.ok) {
        if suspects.is_empty() {
            return split(ctx);
        }
        let rest: Vec<(usize, &Pair)> = pairs.iter().filter(|(i, _)| !suspects.contains(i)).cloned().collect();
        for (i, p) in pairs.iter().filter(|(i, _)| suspects.contains(i)) {
            verdicts.push((*i, judge_single(ctx, *i, p)));
        }
        verdicts.extend(judge_batch(ctx, &rest));
        return verdicts;
    }
    let (rm, rr) = (ctx.run(m.exe.as_ref().unwrap()), ctx.run(r.exe.as_ref().unwrap()));
    if rm.status != rr.status || !rm.success || global_lines(&rm.stdout) != global_lines(&rr.stdout) {
        return split(ctx);
    }
    for (i, p) in pairs {
        let name = module_name(*i);
        if !suspects.contains(i) && lines_of(&rm.stdout, &name) == lines_of(&rr.stdout, &name) {
            verdicts.push((*i, None));
        } else {
            verdicts.push((*i, judge_single(ctx, *i, p)));
        }
    }
    verdicts
}

/// Makes a finding's pair smaller while the same disagreement (class and
/// signature) persists, one axis at a time; at most `budget` judgements.
pub fn shrink(ctx: &Ctx, index: usize, pair: &Pair, finding: &Finding, budget: usize) -> (Pair, Finding) {
    let mut best = (pair.clone(), finding.clone());
    let mut spent = 0;
    'outer: loop {
        let mut candidates = crate::pair::simpler(&best.0);
        candidates.sort_by_key(|p| p.size());
        for cand in candidates {
            if spent >= budget {
                break 'outer;
            }
            spent += 1;
            if let Some(f) = judge_single(ctx, index, &cand) {
                if f.class == finding.class && f.signature == finding.signature {
                    best = (cand, f);
                    continue 'outer;
                }
            }
        }
        break;
    }
    best
}

/// Counts by class and by signature.
pub fn summary(findings: &[(String, Finding)]) -> String {
    let mut by_class: HashMap<&str, usize> = HashMap::new();
    let mut by_sig: HashMap<(&str, &str), (usize, &str)> = HashMap::new();
    for (file, f) in findings {
        *by_class.entry(f.class).or_default() += 1;
        let e = by_sig.entry((f.class, f.signature.as_str())).or_insert((0, file.as_str()));
        e.0 += 1;
    }
    let mut classes: Vec<_> = by_class.into_iter().collect();
    classes.sort_by(|a, b| b.1.cmp(&a.1).then(a.0.cmp(b.0)));
    let mut s = String::new();
    for (c, n) in &classes {
        s.push_str(&format!("{n:6}  {c}\n"));
    }
    let mut sigs: Vec<_> = by_sig.into_iter().collect();
    sigs.sort_by(|a, b| a.0 .0.cmp(b.0 .0).then(b.1 .0.cmp(&a.1 .0)));
    s.push_str("\nby signature (count, class, signature, first file):\n");
    for ((c, sig), (n, file)) in sigs {
        s.push_str(&format!("{n:6}  {c:14} {sig}\n        {file}\n"));
    }
    s
}
