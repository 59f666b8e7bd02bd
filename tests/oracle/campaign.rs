//! Runs many pairs: pair `i` of a seed is the same on every run (its own
//! generator, seeded from the seed and `i`), built with the toolchain and
//! edition of its batch (batches take the toolchain/edition combinations
//! in turn), batches judged on a pool of workers, then the first findings
//! of each signature shrunk.

use crate::judge::{self, Ctx, Finding};
use crate::pair::{self, Pair};
use crate::rng::Rng;
use crate::toolchain::Toolchain;
use std::collections::HashMap;
use std::path::PathBuf;
use std::sync::atomic::{AtomicUsize, Ordering};
use std::sync::Mutex;
use std::thread;
use std::time::{Duration, Instant};

pub struct Plan {
    pub seed: u64,
    pub count: usize,
    /// Only these pair indices (a replay), if not empty.
    pub only: Vec<usize>,
    pub toolchains: Vec<Toolchain>,
    pub batch: usize,
    pub jobs: usize,
    /// Findings shrunk per signature (the rest are reported as found).
    pub shrink_per_signature: usize,
    /// Judgements one shrink may spend.
    pub shrink_budget: usize,
    pub work: PathBuf,
    pub progress: bool,
}

pub struct Found {
    pub index: usize,
    pub toolchain: String,
    pub version_line: String,
    pub edition: u32,
    pub pair: Pair,
    pub finding: Finding,
    pub shrunk: bool,
}

pub struct Outcome {
    pub pairs: usize,
    pub found: Vec<Found>,
    pub compiles: usize,
    /// Pairs that agreed by failing to compile in both programs.
    pub both_fail: usize,
    pub elapsed: Duration,
    pub combos: Vec<(String, u32)>,
    /// How often each axis value was generated, for the summary.
    pub coverage: String,
}

impl Plan {
    pub fn combos(&self) -> Vec<(usize, u32)> {
        let mut v = Vec::new();
        for (t, tc) in self.toolchains.iter().enumerate() {
            for e in tc.editions() {
                v.push((t, e));
            }
        }
        v
    }

    pub fn combo_of(&self, index: usize) -> (usize, u32) {
        let combos = self.combos();
        combos[(index / self.batch) % combos.len()]
    }

    pub fn pair(&self, index: usize) -> Pair {
        let (t, e) = self.combo_of(index);
        let lang = self.toolchains[t].lang(e);
        let mut rng = Rng::new(self.seed.wrapping_mul(0x100_0000_01B3) ^ (index as u64).wrapping_mul(0x9E37_79B9));
        pair::generate(&mut rng, lang)
    }
}

/// Runs `jobs` workers over `items`.
fn pool<T: Sync, R: Send>(jobs: usize, items: &[T], f: impl Fn(&T) -> R + Sync) -> Vec<R> {
    let next = AtomicUsize::new(0);
    let out: Mutex<Vec<(usize, R)>> = Mutex::new(Vec::new());
    thread::scope(|s| {
        for _ in 0..jobs.max(1).min(items.len().max(1)) {
            s.spawn(|| loop {
                let i = next.fetch_add(1, Ordering::SeqCst);
                let Some(item) = items.get(i) else { break };
                let r = f(item);
                out.lock().unwrap().push((i, r));
            });
        }
    });
    let mut v = out.into_inner().unwrap();
    v.sort_by_key(|(i, _)| *i);
    v.into_iter().map(|(_, r)| r).collect()
}

pub fn run(plan: &Plan) -> Outcome {
    let start = Instant::now();
    let compiles = AtomicUsize::new(0);
    let both_fail = AtomicUsize::new(0);
    let indices: Vec<usize> = if plan.only.is_empty() { (0..plan.count).collect() } else { plan.only.clone() };
    // Batches: consecutive indices of one combination.
    let mut batches: Vec<Vec<usize>> = Vec::new();
    for &i in &indices {
        match batches.last_mut() {
            Some(b)
                if b.len() < plan.batch
                    && plan.combo_of(b[0]) == plan.combo_of(i)
                    && b[0] / plan.batch == i / plan.batch =>
            {
                b.push(i)
            }
            _ => batches.push(vec![i]),
        }
    }
    let done = AtomicUsize::new(0);
    let found_count = AtomicUsize::new(0);
    let results = pool(plan.jobs, &batches, |batch| {
        let (t, e) = plan.combo_of(batch[0]);
        let tc = &plan.toolchains[t];
        let ctx = Ctx { tc, lang: tc.lang(e), work: plan.work.clone(), compiles: &compiles, both_fail: &both_fail };
        let pairs: Vec<(usize, Pair)> = batch.iter().map(|&i| (i, plan.pair(i))).collect();
        let refs: Vec<(usize, &Pair)> = pairs.iter().map(|(i, p)| (*i, p)).collect();
        let verdicts = judge::judge_batch(&ctx, &refs);
        let mut out = Vec::new();
        for (i, f) in verdicts {
            if let Some(f) = f {
                let pair = pairs.iter().find(|(j, _)| *j == i).unwrap().1.clone();
                out.push(Found {
                    index: i,
                    toolchain: tc.name.clone(),
                    version_line: tc.version_line.clone(),
                    edition: e,
                    pair,
                    finding: f,
                    shrunk: false,
                });
            }
        }
        let n = done.fetch_add(batch.len(), Ordering::SeqCst) + batch.len();
        let k = found_count.fetch_add(out.len(), Ordering::SeqCst) + out.len();
        if plan.progress {
            eprintln!(
                "oracle: {n}/{} pairs, {k} disagreements, {} compiles, {:.0} s",
                indices.len(),
                compiles.load(Ordering::Relaxed),
                start.elapsed().as_secs_f64()
            );
        }
        out
    });
    let mut found: Vec<Found> = results.into_iter().flatten().collect();
    found.sort_by_key(|f| f.index);

    // Shrink the first findings of each signature.
    let mut seen: HashMap<(&'static str, String), usize> = HashMap::new();
    let mut to_shrink = Vec::new();
    for (k, f) in found.iter().enumerate() {
        let n = seen.entry((f.finding.class, f.finding.signature.clone())).or_default();
        if *n < plan.shrink_per_signature {
            to_shrink.push(k);
        }
        *n += 1;
    }
    let shrunk = pool(plan.jobs, &to_shrink, |&k| {
        let f = &found[k];
        let (t, _) = plan.combo_of(f.index);
        let tc = &plan.toolchains[t];
        let unused = AtomicUsize::new(0);
        let ctx =
            Ctx { tc, lang: tc.lang(f.edition), work: plan.work.clone(), compiles: &compiles, both_fail: &unused };
        let r = judge::shrink(&ctx, f.index, &f.pair, &f.finding, plan.shrink_budget);
        if plan.progress {
            eprintln!("oracle: shrank pair {} ({}: {})", f.index, f.finding.class, f.finding.signature);
        }
        r
    });
    for (k, (p, f)) in to_shrink.into_iter().zip(shrunk) {
        found[k].pair = p;
        found[k].finding = f;
        found[k].shrunk = true;
    }
    let coverage = coverage(plan, &indices);
    Outcome {
        coverage,
        pairs: indices.len(),
        found,
        compiles: compiles.load(Ordering::Relaxed),
        both_fail: both_fail.load(Ordering::Relaxed),
        elapsed: start.elapsed(),
        combos: plan.combos().into_iter().map(|(t, e)| (plan.toolchains[t].name.clone(), e)).collect(),
    }
}

/// The text of one finding's file.
pub fn report(plan: &Plan, f: &Found) -> String {
    format!(
        "// class: {}\n// signature: {}\n// axes: {}\n// toolchain: {} ({}), edition {}\n// seed {}, pair {} (replay: scripts/oracle-campaign --seed {} --pairs {} --toolchains {} --batch {})\n// {}\n// pair: {:?}\n{}",
        f.finding.class,
        f.finding.signature,
        describe(&f.pair).join(", "),
        f.toolchain,
        f.version_line,
        f.edition,
        plan.seed,
        f.index,
        plan.seed,
        f.index,
        plan.toolchains.iter().map(|t| t.name.as_str()).collect::<Vec<_>>().join(","),
        plan.batch,
        if f.shrunk { "shrunk: the smallest pair with this disagreement found" } else { "not shrunk (an earlier pair of this signature was)" },
        f.pair,
        f.finding.detail
    )
}

/// Counts of the generated axis values: what the run exercised.
fn coverage(plan: &Plan, indices: &[usize]) -> String {
    let mut counts: std::collections::BTreeMap<String, usize> = Default::default();
    for &i in indices {
        let p = plan.pair(i);
        let (t, e) = plan.combo_of(i);
        for key in describe(&p).into_iter().chain([format!("compiler {} {e}", plan.toolchains[t].name)]) {
            *counts.entry(key).or_default() += 1;
        }
    }
    counts.iter().map(|(k, n)| format!("{n:7}  {k}\n")).collect()
}

/// The axes of a pair, one short phrase each.
pub fn describe(p: &Pair) -> Vec<String> {
    use crate::pair::{Form, Kind};
    let mut v = vec![format!("kind {:?}", p.kind), format!("placement {:?}", p.placement)];
    if p.kind == Kind::Static {
        v.push(format!("type {:?}", p.ty));
        v.push(format!("form {:?}", if let Form::Leading(_) = p.form { Form::Leading(0) } else { p.form }));
        v.push(format!("visibility {:?}", p.vis));
        if p.child_reader {
            v.push("read from a child module".into());
        }
    } else if !p.quals.is_empty() {
        v.push(format!("qualifiers {}", p.quals.trim()));
    }
    if p.expr.is_block_like() || p.expr.children().first().map_or(false, |c| c.is_block_like()) {
        v.push("expression begins block-like".into());
    }
    for a in &p.attrs {
        v.push(format!("attribute {:?}", a.kind));
    }
    for n in &p.neighbors {
        let derived = n.name.contains("___rust_");
        v.push(format!("neighbor {:?}{}", n.kind, if derived { " with a derived name" } else { "" }));
    }
    let mut uses = Vec::new();
    p.expr.uses(&mut uses);
    if !uses.is_empty() {
        v.push("a neighbor read in the expression".into());
    }
    if let Some(a) = p.module_attr {
        v.push(format!("module {a}"));
    }
    if p.priority.is_some() {
        v.push("priority".into());
    }
    if p.imported {
        v.push("attribute imported".into());
    }
    v
}
