//! The equivalence oracle: generated pairs of programs, the same item with
//! and without `#[welm]`/`#[zarn]`, each built with the real compiler under
//! `-D warnings`, run, and judged (tests/oracle/judge.rs); and the README's
//! documented differences, each checked to still differ
//! (tests/oracle/documented.rs).
//!
//! * `sample` (run by `cargo test`): a seeded sample sized for CI.
//!   `ORACLE_SEED` (default 1), `ORACLE_COUNT` (default 600),
//!   `ORACLE_TOOLCHAINS` (default `stable,debian`), `ORACLE_JOBS` (default:
//!   the CPUs), `ORACLE_BATCH` (pairs per program, default 40),
//!   `ORACLE_PAIRS` (only these pair indices, comma-separated). A failure
//!   prints the seed and the smallest program of each disagreement.
//!   `ORACLE_KEEP=1` keeps the built programs in target/oracle-work;
//!   `ORACLE_BOTH_FAIL=FILE` appends the first error and the module of each
//!   pair that fails to compile in both programs (agreement, but a
//!   generator that writes invalid code shows up there).
//! * `documented_differences`: each difference the README documents still
//!   holds; one that no longer differs fails with a message saying so.
//! * `campaign` (ignored; scripts/oracle-campaign runs it): the same with
//!   `ORACLE_OUT`, a directory that gets one file per disagreement and a
//!   summary.

#[path = "oracle/campaign.rs"]
mod campaign;
mod common;
#[path = "oracle/documented.rs"]
mod documented;
#[path = "oracle/expr.rs"]
mod expr;
#[path = "oracle/json.rs"]
mod json;
#[path = "oracle/judge.rs"]
mod judge;
#[path = "oracle/pair.rs"]
mod pair;
#[path = "oracle/render.rs"]
mod render;
#[path = "oracle/rng.rs"]
mod rng;
#[path = "oracle/toolchain.rs"]
mod toolchain;

use campaign::{Outcome, Plan};
use std::env;
use std::fs;
use std::path::PathBuf;

fn var<T: std::str::FromStr>(name: &str, default: T) -> T {
    match env::var(name) {
        Ok(v) if !v.trim().is_empty() => {
            v.trim().parse().unwrap_or_else(|_| panic!("{name}={v:?} is not a valid value"))
        }
        _ => default,
    }
}

/// The toolchains named in `ORACLE_TOOLCHAINS`; one that is missing is
/// left out with a note, unless `ORACLE_REQUIRE_ALL` is set.
fn toolchains(default: &str) -> Vec<toolchain::Toolchain> {
    let names = env::var("ORACLE_TOOLCHAINS").unwrap_or_else(|_| default.to_string());
    let mut out = Vec::new();
    for name in names.split(',').map(str::trim).filter(|n| !n.is_empty()) {
        match toolchain::load(name) {
            Ok(tc) => out.push(tc),
            Err(e) if env::var_os("ORACLE_REQUIRE_ALL").is_none() && name != "stable" => {
                eprintln!("oracle: skipping toolchain {name}: {e}")
            }
            Err(e) => panic!("{e}"),
        }
    }
    assert!(!out.is_empty(), "no toolchain to build with");
    out
}

fn plan(default_count: usize, default_toolchains: &str, shrink_per_signature: usize) -> Plan {
    let jobs = std::thread::available_parallelism().map_or(2, |n| n.get());
    let only: Vec<usize> = env::var("ORACLE_PAIRS")
        .unwrap_or_default()
        .split(',')
        .filter(|s| !s.trim().is_empty())
        .map(|s| s.trim().parse().expect("ORACLE_PAIRS: comma-separated pair indices"))
        .collect();
    let work = common::target_dir().join("oracle-work").join(format!("{}", std::process::id()));
    let _ = fs::remove_dir_all(&work);
    fs::create_dir_all(&work).unwrap();
    Plan {
        seed: var("ORACLE_SEED", 1u64),
        count: var("ORACLE_COUNT", default_count),
        only,
        toolchains: toolchains(default_toolchains),
        batch: var("ORACLE_BATCH", 40usize).max(1),
        jobs: var("ORACLE_JOBS", jobs).max(1),
        shrink_per_signature: var("ORACLE_SHRINK_PER_SIGNATURE", shrink_per_signature),
        shrink_budget: var("ORACLE_SHRINK_BUDGET", 150usize),
        work,
        progress: env::var_os("ORACLE_PROGRESS").is_some(),
    }
}

fn headline(plan: &Plan, out: &Outcome) -> String {
    format!(
        "oracle: seed {}, {} pairs on {} ({} toolchain/edition combinations), {} compiler runs, {:.1} s, {} disagreements; {} pairs agreed by failing to compile in both programs",
        plan.seed,
        out.pairs,
        plan.toolchains.iter().map(|t| format!("{} ({})", t.name, t.version_line)).collect::<Vec<_>>().join(", "),
        out.combos.len(),
        out.compiles,
        out.elapsed.as_secs_f64(),
        out.found.len(),
        out.both_fail
    )
}

#[test]
fn sample() {
    let plan = plan(600, "stable,debian", 1);
    let out = campaign::run(&plan);
    eprintln!("{}", headline(&plan, &out));
    // scripts/test-all prints it after `cargo test`, which keeps a passing
    // test's output to itself.
    let _ = fs::write(common::target_dir().join("oracle-sample.txt"), format!("{}\n", headline(&plan, &out)));
    if env::var_os("ORACLE_KEEP").is_none() {
        let _ = fs::remove_dir_all(&plan.work);
    }
    if out.found.is_empty() {
        return;
    }
    let mut report = format!(
        "{}\nre-run with ORACLE_SEED={} (and ORACLE_COUNT={}); the smallest program of each disagreement follows.\n",
        headline(&plan, &out),
        plan.seed,
        plan.count
    );
    let summary: Vec<(String, judge::Finding)> =
        out.found.iter().map(|f| (format!("pair {}", f.index), f.finding.clone())).collect();
    report.push_str(&judge::summary(&summary));
    for f in out.found.iter().filter(|f| f.shrunk) {
        report.push_str("\n========================================\n");
        report.push_str(&campaign::report(&plan, f));
    }
    panic!("{report}");
}

#[test]
#[ignore = "a long run: scripts/oracle-campaign"]
fn campaign() {
    let dir = PathBuf::from(env::var("ORACLE_OUT").expect("ORACLE_OUT: the directory for the findings"));
    fs::create_dir_all(&dir).unwrap();
    let plan = plan(10_000, "stable,debian,nightly", 3);
    let out = campaign::run(&plan);
    let mut files = Vec::new();
    for (k, f) in out.found.iter().enumerate() {
        let name = format!("{k:05}-{}-pair{}.rs", f.finding.class, f.index);
        fs::write(dir.join(&name), campaign::report(&plan, f)).unwrap();
        files.push((name, f.finding.clone()));
    }
    let summary = format!(
        "{}\nbatch {}, jobs {}, shrunk per signature {}\n\nby class:\n{}\ngenerated axes (pairs with each):\n{}",
        headline(&plan, &out),
        plan.batch,
        plan.jobs,
        plan.shrink_per_signature,
        judge::summary(&files),
        out.coverage
    );
    fs::write(dir.join("summary.txt"), &summary).unwrap();
    let _ = fs::remove_dir_all(&plan.work);
    eprintln!("{summary}");
}

/// Every identifier the expansions derive from an item's name is one the
/// generator puts beside items: after a change to the expansions, this
/// says which names to add to `SUFFIXES` (tests/oracle/pair.rs). Uses
/// welm-expand from the CMake build (scripts/test-all builds it first).
#[test]
fn derived_names_known() {
    let build = env::var("WELM_BUILD_DIR").unwrap_or_else(|_| "build-core".to_string());
    let tool = common::root().join(build).join("welm-expand");
    if !tool.exists() {
        eprintln!("oracle: skipping the derived-name check: no {} (cmake --build build-core)", tool.display());
        return;
    }
    let cases: [(&[&str], &str, &str); 5] = [
        (&[], "static ORACLEITEM: u32 = 5;", "ORACLEITEM"),
        (&["--args", "priority = 200"], "static ORACLEITEM: u32 = 5;", "ORACLEITEM"),
        (&[], "fn oracleitem() {}", "oracleitem"),
        (&["--args", "priority = 200"], "fn oracleitem() {}", "oracleitem"),
        (&["--zarn"], "fn oracleitem() {}", "oracleitem"),
    ];
    let mut missing = Vec::new();
    for (args, item, name) in cases {
        let dir = common::scratch(&["oracle-derived"]);
        let input = dir.join("item.rs");
        fs::write(&input, item).unwrap();
        let out = common::run_command(std::process::Command::new(&tool).args(args).arg(&input)).unwrap();
        assert!(out.status.success(), "welm-expand {args:?} failed on {item}:\n{}", common::lossy(&out.stderr));
        let text = common::lossy(&out.stdout);
        for word in text.split(|c: char| !(c.is_alphanumeric() || c == '_')) {
            if word.contains(name) && word != name {
                let suffix = word.replacen(name, "", 1);
                if !pair::SUFFIXES.contains(&suffix.as_str()) && !missing.contains(&suffix) {
                    missing.push(suffix);
                }
            }
        }
    }
    assert!(
        missing.is_empty(),
        "the expansions derive names the generator never puts beside an item: {missing:?}; add them to SUFFIXES in tests/oracle/pair.rs"
    );
}

#[test]
fn documented_differences() {
    documented::check(&toolchains("stable,debian"));
}
