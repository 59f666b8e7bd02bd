//! The core's sources and the translation units they are compiled in.

use std::fs;
use std::path::{Path, PathBuf};

use super::{fail, write_file};

/// The estimated cost of compiling `source`: its size, with the size of the
/// token tables of its template (`name.rs.inc` beside `name.cpp`), which it
/// includes. Measured against the CPU time of each source alone, size
/// orders the costly sources from the cheap ones well enough to group them,
/// and needs no list that a renamed or new file would have to join.
fn source_cost(source: &Path) -> u64 {
    size(source) + size(&source.with_extension("rs.inc"))
}

fn size(path: &Path) -> u64 {
    match fs::metadata(path) {
        Ok(meta) => meta.len(),
        Err(_) => 0,
    }
}

/// Spreads the sources over translation units, files in `out_dir` that each
/// include some of them (the costliest source first, into the cheapest unit
/// so far), and returns those files. The build waits for the costliest
/// source anyway, and every unit reads its headers again: there are at most
/// as many units as it takes to keep the costliest source alone and each
/// other unit's sources within three quarters of its cost, and at most `jobs`. The core compiles as any such
/// grouping: its files share no internal names (CMake's unity build checks
/// it).
pub fn balanced_units(sources: &[PathBuf], core: &Path, out_dir: &Path, jobs: usize) -> Vec<PathBuf> {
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
    // The costliest source alone, the others in units of three quarters of
    // its cost: a unit's estimate is rough, and a unit that passes the
    // costliest source's is the one the build waits for, while every unit
    // more reads the headers again.
    let fill = (most * 3 / 4).max(1);
    let needed = 1 + ((total.saturating_sub(most) + fill - 1) / fill) as usize;
    let count = jobs.clamp(1, needed.min(sources.len()).max(1));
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
    fn units_keep_the_costliest_source_alone_and_stop_when_more_would_not_help() {
        let dir = std::env::temp_dir().join(format!("welm-build-units-{}", std::process::id()));
        let _ = std::fs::remove_dir_all(&dir);
        // A directory name no #include line could hold (Windows allows
        // neither `"` nor `\\` in a name): the units name sources by their
        // paths under it.
        let core = dir.join(if cfg!(windows) { "we l^m & 100% ü" } else { "we\"l\\m $ü" });
        std::fs::create_dir_all(core.join("sub")).unwrap();
        // A cost is a size: 29,901 for big.cpp, 8,192 for each of the others.
        let mut sources = vec![core.join("big.cpp")];
        std::fs::write(&sources[0], vec![b' '; 29_901]).unwrap();
        for name in ["a.cpp", "b.cpp", "c.cpp", "sub/d.cpp"] {
            let path = core.join(name);
            std::fs::write(&path, vec![b' '; 8192]).unwrap();
            sources.push(path);
        }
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
        // 32,768 beside 29,901: two units within three quarters of 29,901 hold
        // the rest.
        assert_eq!(included(&balanced_units(&sources, &core, &out, 16)), ["big.cpp", "a.cpp c.cpp", "b.cpp sub/d.cpp"]);
        assert_eq!(included(&balanced_units(&sources, &core, &out, 2)), ["big.cpp", "a.cpp b.cpp c.cpp sub/d.cpp"]);
        assert_eq!(included(&balanced_units(&sources, &core, &out, 1)), ["big.cpp a.cpp b.cpp c.cpp sub/d.cpp"]);
        assert_eq!(included(&balanced_units(&sources, &core, &out, 0)).len(), 1);
        let _ = std::fs::remove_dir_all(&dir);
    }
}
