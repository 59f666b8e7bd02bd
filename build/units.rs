//! The core's sources and the translation units they are compiled in.

use std::fs;
use std::path::{Path, PathBuf};

use super::{fail, write_file};

/// What each source costs to compile alone, and what a unit pays for the
/// core's headers before its own code: core/source_costs.txt, counted with
/// bench/source_costs.sh.
pub const COSTS: &str = include_str!("../core/source_costs.txt");

/// The costs of `sources` from `table` (lines `path count` under `core`, and
/// `headers count`): each source's cost beyond what every unit pays once for
/// the headers, that share, and the costliest source's own cost.
/// A source the table does not list (a new file, before the table is
/// counted again) costs as much as the costliest one listed.
fn costs_of(sources: &[PathBuf], core: &Path, table: &str) -> (Vec<u64>, u64, u64) {
    let mut headers = 0;
    let mut listed_most = 1;
    for line in table.lines() {
        if let Some((name, count)) = entry(line) {
            if name == "headers" {
                // A source includes only some of the headers: fitted on the
                // units of a 15-job build, a unit costs about three quarters
                // of the all-headers unit plus what each source costs beyond
                // that much.
                headers = count * 3 / 4;
            } else if count > listed_most {
                listed_most = count;
            }
        }
    }
    let mut own = Vec::new();
    let mut most = 1;
    for source in sources {
        let mut name = String::new();
        push_include_name(&mut name, source, core);
        let mut cost = listed_most;
        for line in table.lines() {
            if let Some((listed, count)) = entry(line) {
                if listed == name {
                    cost = count;
                }
            }
        }
        if cost > most {
            most = cost;
        }
        own.push(cost.saturating_sub(headers));
    }
    (own, headers, most)
}

/// A line `name count` of the cost table; comments and blank lines are none.
fn entry(line: &str) -> Option<(&str, u64)> {
    if line.starts_with('#') {
        return None;
    }
    let (name, count) = line.split_once(' ')?;
    let mut value: u64 = 0;
    for digit in count.bytes() {
        if !digit.is_ascii_digit() {
            return None;
        }
        value = value * 10 + u64::from(digit - b'0');
    }
    Some((name, value))
}

/// Spreads the sources over translation units, files in `out_dir` that each
/// include some of them (the costliest source first, into the cheapest unit
/// so far), and returns those files. The build waits for its costliest
/// unit, which cannot cost less than the costliest source alone, and every
/// unit pays for the headers again: there are as many units as it takes to
/// keep each within the costliest source's cost, and at most `jobs` (on few
/// CPUs, fewer units pay for the headers fewer times). The core compiles
/// as any such grouping: its files share no internal names (CMake's unity
/// build checks it).
pub fn balanced_units(sources: &[PathBuf], core: &Path, out_dir: &Path, jobs: usize, table: &str) -> Vec<PathBuf> {
    let (costs, headers, most) = costs_of(sources, core, table);
    let mut total = 0;
    for cost in &costs {
        total += cost;
    }
    // Room for sources' own code in a unit as costly as the costliest
    // source alone.
    let room = most.saturating_sub(headers).max(1);
    let needed = ((total + room - 1) / room) as usize;
    let count = jobs.clamp(1, needed.min(sources.len()).max(1));
    // units[i]: the unit of sources[i], count while not placed yet. A plain
    // selection of the costliest source left, as the sources are few.
    let mut units = Vec::new();
    for _ in 0..sources.len() {
        units.push(count);
    }
    let mut totals = Vec::new();
    for _ in 0..count {
        totals.push(0u64);
    }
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
                text.push_str("#include \"");
                push_include_name(&mut text, &sources[i], core);
                text.push_str("\"\n");
            }
        }
        let mut name = String::from("welm_core_unit");
        name.push_str(&u.to_string());
        name.push_str(".cpp");
        let unit = out_dir.join(name);
        write_file(&unit, &text);
        paths.push(unit);
    }
    paths
}

/// How a unit names a source: by its path under `core`, which the compiler
/// searches (`-I`, `/I`), with forward slashes. The crate's own path may
/// hold any character its system allows (`"`, `\\`, non-ASCII), which no
/// `#include` line could spell on every compiler; the names under `core`
/// are the crate's own.
fn push_include_name(text: &mut String, source: &Path, core: &Path) {
    let relative = match source.strip_prefix(core) {
        Ok(relative) => relative,
        Err(_) => source,
    };
    let mut first = true;
    for part in relative.components() {
        if !first {
            text.push('/');
        }
        first = false;
        text.push_str(&part.as_os_str().to_string_lossy());
    }
}

/// The core's sources under `dir`, kept in path order (directories list in
/// any order; the units must not change between builds). Inserted in place:
/// the sources are few, and `sort` costs this script's compile time.
pub fn collect_sources(dir: &Path, out: &mut Vec<PathBuf>) {
    let entries = match fs::read_dir(dir) {
        Ok(entries) => entries,
        Err(e) => fail(&["cannot read ", &dir.to_string_lossy(), ": ", &e.to_string()]),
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
        if name.ends_with(".cpp") {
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
    fn units_hold_what_the_costliest_source_costs_and_no_more_than_the_jobs() {
        let dir = std::env::temp_dir().join(format!("welm-build-units-{}", std::process::id()));
        let _ = std::fs::remove_dir_all(&dir);
        // A directory name no #include line could hold (Windows allows
        // neither `"` nor `\\` in a name): the units name sources by their
        // paths under it.
        let core = dir.join(if cfg!(windows) { "we l^m & 100% ü" } else { "we\"l\\m $ü" });
        std::fs::create_dir_all(core.join("sub")).unwrap();
        let mut sources = Vec::new();
        for name in ["a.cpp", "b.cpp", "big.cpp", "c.cpp", "new.cpp", "sub/d.cpp"] {
            let path = core.join(name);
            std::fs::write(&path, "").unwrap();
            sources.push(path);
        }
        // Beyond the headers' share (three quarters of 100): big.cpp 325,
        // the others 125 each, new.cpp (not listed) as much as big.cpp.
        let table = "# costs\nheaders 100\na.cpp 200\nb.cpp 200\nbig.cpp 400\nc.cpp 200\nsub/d.cpp 200\n";
        let included = |units: &[PathBuf]| -> Vec<String> {
            let mut all = Vec::new();
            for unit in units {
                let text = std::fs::read_to_string(unit).unwrap();
                let names: Vec<&str> =
                    text.lines().map(|l| l.strip_prefix("#include \"").unwrap().strip_suffix('"').unwrap()).collect();
                all.push(names.join(" "));
            }
            all
        };
        let out = dir.join("out");
        std::fs::create_dir_all(&out).unwrap();
        // 1,150 beyond the headers' share in units of room for 325: four.
        assert_eq!(
            included(&balanced_units(&sources, &core, &out, 16, table)),
            ["big.cpp", "new.cpp", "a.cpp c.cpp", "b.cpp sub/d.cpp"]
        );
        assert_eq!(
            included(&balanced_units(&sources, &core, &out, 2, table)),
            ["a.cpp big.cpp c.cpp", "b.cpp new.cpp sub/d.cpp"]
        );
        assert_eq!(included(&balanced_units(&sources, &core, &out, 1, table)).len(), 1);
        assert_eq!(included(&balanced_units(&sources, &core, &out, 0, table)).len(), 1);
        let _ = std::fs::remove_dir_all(&dir);
    }

    #[test]
    fn the_cost_table_lists_every_source_of_the_core() {
        let core = Path::new(env!("CARGO_MANIFEST_DIR")).join("core");
        let mut sources = Vec::new();
        collect_sources(&core, &mut sources);
        let mut missing = Vec::new();
        for source in &sources {
            let mut name = String::new();
            push_include_name(&mut name, source, &core);
            if !COSTS.lines().any(|line| entry(line).map_or(false, |(listed, _)| listed == name)) {
                missing.push(name);
            }
        }
        assert!(missing.is_empty(), "core/source_costs.txt lists no cost for {missing:?}: run bench/source_costs.sh");
        let listed = COSTS.lines().filter(|line| entry(line).map_or(false, |(name, _)| name != "headers")).count();
        assert_eq!(
            listed,
            sources.len(),
            "core/source_costs.txt lists a source that does not exist: run bench/source_costs.sh"
        );
    }
}
