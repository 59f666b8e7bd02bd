//! The core's sources and the translation units they are compiled in.

use std::fs;
use std::path::{Path, PathBuf};

use super::fail;
use super::vars::swap_char;

/// Core sources that only the command-line tool and the tests use: the
/// macros receive tokens the compiler has already lexed, and print nothing.
const HOST_TOOLS_ONLY: &[&str] = &["lexer.cpp", "literal_lexer.cpp", "render.cpp"];

/// What compiling each core source costs beyond the headers that every
/// unit reads anyway: CPU milliseconds at -O1 (g++ 12, x86_64), measured
/// one file at a time. Looked up by file name, so a source may move between
/// folders; a source not listed is estimated from its size.
const SOURCE_COSTS: &[(&str, u64)] = &[
    ("static_constructor.cpp", 410),
    ("parser.cpp", 340),
    ("c_api.cpp", 330),
    ("parser_attributes.cpp", 300),
    ("ident.cpp", 230),
    ("parser_items.cpp", 200),
    ("static_type.cpp", 180),
    ("parser_types.cpp", 150),
    ("entry_points.cpp", 120),
    ("destructor.cpp", 110),
    ("compile_error.cpp", 70),
    ("derive_ident.cpp", 60),
    ("expression.cpp", 50),
    ("item_checks.cpp", 50),
    ("expand.cpp", 30),
    ("function_again.cpp", 30),
    ("function_constructor.cpp", 30),
    ("constructor_sections.cpp", 20),
    ("keywords.cpp", 20),
    ("lint_attributes.cpp", 20),
    ("retention.cpp", 20),
    ("string_literal.cpp", 20),
    ("target_guard.cpp", 20),
    ("targets.cpp", 20),
    ("text_sections.cpp", 20),
    ("token_builder.cpp", 20),
];
/// The estimate for a source not in SOURCE_COSTS, per KiB of source.
const COST_PER_KIB: u64 = 25;

/// The estimated cost of compiling `source` (see SOURCE_COSTS).
fn source_cost(source: &Path) -> u64 {
    let name = match source.file_name() {
        Some(name) => name.to_str().unwrap_or(""),
        None => "",
    };
    for i in 0..SOURCE_COSTS.len() {
        if name == SOURCE_COSTS[i].0 {
            return SOURCE_COSTS[i].1;
        }
    }
    match fs::metadata(source) {
        Ok(meta) => meta.len() * COST_PER_KIB / 1024,
        Err(_) => 0,
    }
}

/// Spreads the sources over translation units, files in `out_dir` that each
/// include some of them (the costliest source first, into the cheapest unit
/// so far), and returns those files. The build waits for the costliest
/// source anyway, and every unit reads its headers again: there are at most
/// as many units as it takes to keep the costliest source alone and each
/// other unit's sources within half its cost, and at most `jobs`. The core compiles as any such
/// grouping: its files share no internal names (CMake's unity build checks
/// it).
pub fn balanced_units(sources: &[PathBuf], out_dir: &Path, jobs: usize) -> Vec<PathBuf> {
    // costs[i]: the cost of sources[i]; units[i]: its unit, count while
    // not placed yet. A plain selection of the costliest source left, as
    // the sources are few.
    let mut costs = Vec::new();
    let (mut total, mut most) = (0, 1);
    for source in sources {
        let cost = source_cost(source);
        total += cost;
        if cost > most {
            most = cost;
        }
        costs.push(cost);
    }
    // The costliest source alone, the others in units of half its cost: a
    // unit's estimate is rough, and a unit that passes the costliest
    // source's is the one the build waits for.
    let half = (most / 2).max(1);
    let needed = 1 + ((total.saturating_sub(most) + half - 1) / half) as usize;
    let count = jobs.clamp(1, needed.min(sources.len()).max(1));
    let mut units = Vec::new();
    for _ in 0..sources.len() {
        units.push(count);
    }
    let mut totals = Vec::new();
    totals.resize(count, 0u64);
    for _ in 0..sources.len() {
        let mut costliest = usize::MAX;
        for i in 0..sources.len() {
            if units[i] == count && (costliest == usize::MAX || costs[i] > costs[costliest]) {
                costliest = i;
            }
        }
        let mut cheapest = 0;
        for u in 1..count {
            if totals[u] < totals[cheapest] {
                cheapest = u;
            }
        }
        totals[cheapest] += costs[costliest];
        units[costliest] = cheapest;
    }
    let mut paths = Vec::new();
    for u in 0..count {
        let mut text = String::new();
        for i in 0..sources.len() {
            if units[i] == u {
                let path = swap_char(&sources[i].display().to_string(), '\\', '/');
                text.push_str(&format!("#include \"{path}\"\n"));
            }
        }
        let unit = out_dir.join(format!("welm_core_unit{u}.cpp"));
        // Rewriting an unchanged file would make every build look new.
        let same = match fs::read_to_string(&unit) {
            Ok(old) => old == text,
            Err(_) => false,
        };
        if !same {
            if let Err(e) = fs::write(&unit, &text) {
                fail(&format!("cannot write {}: {e}", unit.display()));
            }
        }
        paths.push(unit);
    }
    paths
}

/// The core's sources under `dir`, kept in path order (directories list in
/// any order; the units must not change between builds). Inserted in place:
/// the sources are few, and `sort` costs this script's compile time.
pub fn collect_sources(dir: &Path, out: &mut Vec<PathBuf>) {
    let entries = match fs::read_dir(dir) {
        Ok(entries) => entries,
        Err(e) => fail(&format!("cannot read {}: {e}", dir.display())),
    };
    for entry in entries {
        let path = match entry {
            Ok(entry) => entry.path(),
            Err(_) => continue,
        };
        if path.is_dir() {
            collect_sources(&path, out);
            continue;
        }
        let name = match path.file_name() {
            Some(name) => name.to_str().unwrap_or(""),
            None => "",
        };
        let mut wanted = name.ends_with(".cpp") && !name.ends_with("_test.cpp");
        for tool_only in HOST_TOOLS_ONLY {
            wanted &= name != *tool_only;
        }
        if wanted {
            let mut at = out.len();
            while at > 0 && out[at - 1] > path {
                at -= 1;
            }
            out.insert(at, path);
        }
    }
}

#[cfg(test)]
mod tests {
    use super::*;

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
                    text.lines()
                        .map(|l| l.rsplit('/').next().unwrap().trim_end_matches('"'))
                        .collect::<Vec<_>>()
                        .join(" "),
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
}
