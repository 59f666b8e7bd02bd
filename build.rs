//! Compiles the C++ core with the system C++ compiler and links it into the
//! proc-macro crate. The sources are spread over as many translation units
//! as cargo gives this build jobs (NUM_JOBS), balanced by size, and the
//! units are compiled in parallel: one file per unit on a machine with many
//! cores, a few units that each include several files on a small one, where
//! parsing the headers once per unit halves the compiler's work.

use std::env;
use std::fs;
use std::path::{Path, PathBuf};
use std::process::{Child, Command, Stdio};

/// Core sources that only the command-line tool and the tests use: the
/// macros receive tokens the compiler has already lexed, and print nothing.
const HOST_TOOLS_ONLY: &[&str] = &["lexer.cpp", "render.cpp"];

fn main() {
    let manifest_dir = PathBuf::from(env::var_os("CARGO_MANIFEST_DIR").unwrap());
    let out_dir = PathBuf::from(env::var_os("OUT_DIR").unwrap());
    let core = manifest_dir.join("core");

    println!("cargo:rerun-if-changed=build.rs");
    for var in ["CXX", "CXXFLAGS", "AR", "NUM_JOBS"] {
        println!("cargo:rerun-if-env-changed={var}");
    }

    let mut sources = Vec::new();
    collect_sources(&core, &mut sources);
    sources.sort();

    let cxx = env::var("CXX").unwrap_or_else(|_| "c++".to_string());
    let user_flags: Vec<String> = env::var("CXXFLAGS")
        .map(|f| f.split_whitespace().map(str::to_string).collect())
        .unwrap_or_default();

    let units = balanced_units(&sources, &out_dir);

    // One compiler process per unit, all at once.
    let mut jobs: Vec<(PathBuf, Child)> = Vec::new();
    let mut objects = Vec::new();
    for source in &units {
        let object = source.with_extension("o");
        let child = Command::new(&cxx)
            .args(["-std=c++17", "-O1", "-fPIC", "-fvisibility=hidden", "-fno-rtti", "-c"])
            .arg("-I")
            .arg(&core)
            .args(&user_flags)
            .arg(source)
            .arg("-o")
            .arg(&object)
            .stderr(Stdio::piped())
            .spawn()
            .unwrap_or_else(|e| fail(&format!("cannot run the C++ compiler `{cxx}` ({e}); install a C++17 compiler (for example g++ or clang++) or set CXX to one")));
        jobs.push((source.clone(), child));
        objects.push(object);
    }
    for (source, child) in jobs {
        let output = child.wait_with_output().unwrap_or_else(|e| fail(&e.to_string()));
        if !output.status.success() {
            fail(&format!(
                "the C++ compiler `{cxx}` failed on {}:\n{}",
                source.display(),
                String::from_utf8_lossy(&output.stderr)
            ));
        }
    }

    let ar = env::var("AR").unwrap_or_else(|_| "ar".to_string());
    let archive = out_dir.join("libwelm_core.a");
    let _ = fs::remove_file(&archive);
    let status = Command::new(&ar)
        .arg("crs")
        .arg(&archive)
        .args(&objects)
        .status()
        .unwrap_or_else(|e| fail(&format!("cannot run the archiver `{ar}` ({e}); install binutils or set AR")));
    if !status.success() {
        fail(&format!("the archiver `{ar}` failed"));
    }

    println!("cargo:rustc-link-search=native={}", out_dir.display());
    println!("cargo:rustc-link-lib=static=welm_core");
    let target_os = env::var("CARGO_CFG_TARGET_OS").unwrap_or_default();
    let runtime = match target_os.as_str() {
        "macos" | "ios" | "freebsd" | "openbsd" => "c++",
        _ => "stdc++",
    };
    println!("cargo:rustc-link-lib={runtime}");
}

/// Spreads the sources over at most `NUM_JOBS` files in `out_dir` that each
/// include some of them (largest first, into the smallest unit so far), and
/// returns those files. The core compiles as any such grouping: its files
/// share no internal names (CMake's unity build checks it).
fn balanced_units(sources: &[PathBuf], out_dir: &Path) -> Vec<PathBuf> {
    let jobs = env::var("NUM_JOBS").ok().and_then(|n| n.parse::<usize>().ok()).unwrap_or(1);
    let count = jobs.clamp(1, sources.len().max(1));
    let mut by_size: Vec<(u64, &PathBuf)> =
        sources.iter().map(|s| (fs::metadata(s).map(|m| m.len()).unwrap_or(0), s)).collect();
    by_size.sort_by(|a, b| b.0.cmp(&a.0).then_with(|| a.1.cmp(b.1)));
    let mut units: Vec<(u64, Vec<&PathBuf>)> = vec![(0, Vec::new()); count];
    for (size, source) in by_size {
        let smallest = units.iter_mut().min_by_key(|u| u.0).unwrap();
        smallest.0 += size;
        smallest.1.push(source);
    }
    let mut paths = Vec::new();
    for (i, (_, mut files)) in units.into_iter().enumerate() {
        files.sort();
        let text: String = files
            .iter()
            .map(|f| format!("#include \"{}\"\n", f.display().to_string().replace('\\', "/")))
            .collect();
        let unit = out_dir.join(format!("welm_core_unit{i}.cpp"));
        // Rewriting an unchanged file would make every build look new.
        if fs::read_to_string(&unit).ok().as_deref() != Some(text.as_str()) {
            fs::write(&unit, &text).unwrap_or_else(|e| fail(&format!("cannot write {}: {e}", unit.display())));
        }
        paths.push(unit);
    }
    paths
}

fn collect_sources(dir: &Path, out: &mut Vec<PathBuf>) {
    println!("cargo:rerun-if-changed={}", dir.display());
    let entries = fs::read_dir(dir).unwrap_or_else(|e| fail(&format!("cannot read {}: {e}", dir.display())));
    for entry in entries.flatten() {
        let path = entry.path();
        if path.is_dir() {
            collect_sources(&path, out);
            continue;
        }
        let name = path.file_name().and_then(|n| n.to_str()).unwrap_or("");
        let is_source = name.ends_with(".cpp") && !name.ends_with("_test.cpp") && !HOST_TOOLS_ONLY.contains(&name);
        if is_source || name.ends_with(".h") || name.ends_with(".inc") {
            println!("cargo:rerun-if-changed={}", path.display());
        }
        if is_source {
            out.push(path);
        }
    }
}

fn fail(message: &str) -> ! {
    eprintln!("error: welm: {message}");
    std::process::exit(1);
}
