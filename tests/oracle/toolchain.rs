//! The compilers the oracle builds with, each with the macro crate built
//! once by its own cargo (a proc macro only loads into the compiler that
//! built it): the toolchain running the tests (`stable`, whose macro crate
//! is tests/common's), Debian's rustc at /usr/bin (the oldest supported),
//! and nightly through rustup.

use crate::common::{json_raw_field, json_string_array, json_string_field, run_command, target_dir};
use crate::expr::Lang;
use std::env;
use std::ffi::OsString;
use std::path::{Path, PathBuf};
use std::process::{Command, Stdio};

#[derive(Clone, Debug)]
pub struct Toolchain {
    /// `stable` (the one running the tests), `debian` or `nightly`.
    pub name: String,
    pub rustc: PathBuf,
    pub version: (u32, u32),
    pub version_line: String,
    pub dylib: PathBuf,
}

impl Toolchain {
    pub fn editions(&self) -> Vec<u32> {
        [(2015, (1, 0)), (2018, (1, 31)), (2021, (1, 56)), (2024, (1, 85))]
            .iter()
            .filter(|(_, v)| self.version >= *v)
            .map(|(e, _)| *e)
            .collect()
    }

    pub fn lang(&self, edition: u32) -> Lang {
        Lang { version: self.version, edition }
    }
}

/// (program and leading arguments of cargo, rustc, environment changes).
type Commands = (Vec<OsString>, PathBuf, Vec<(&'static str, Option<OsString>)>);

fn commands(name: &str) -> Result<Commands, String> {
    match name {
        "stable" => {
            let cargo = env::var_os("CARGO").unwrap_or_else(|| "cargo".into());
            let rustc =
                env::var_os("RUSTC").map(PathBuf::from).unwrap_or_else(|| rustup_which(None).unwrap_or("rustc".into()));
            Ok((vec![cargo], rustc.clone(), vec![("RUSTC", Some(rustc.into()))]))
        }
        "debian" => {
            let (rustc, cargo) = (Path::new("/usr/bin/rustc"), Path::new("/usr/bin/cargo"));
            if !rustc.exists() || !cargo.exists() {
                return Err("no /usr/bin/rustc and /usr/bin/cargo (apt-get install rustc cargo)".into());
            }
            Ok((
                vec![cargo.into()],
                rustc.into(),
                vec![
                    ("RUSTC", Some(rustc.into())),
                    ("RUSTDOC", Some("/usr/bin/rustdoc".into())),
                    ("RUSTUP_TOOLCHAIN", None),
                    ("RUSTC_WRAPPER", None),
                ],
            ))
        }
        "nightly" => {
            let rustc = rustup_which(Some("nightly"))
                .ok_or("no nightly toolchain (`rustup which --toolchain nightly rustc`)")?;
            let cargo: Vec<OsString> = ["rustup", "run", "nightly", "cargo"].iter().map(OsString::from).collect();
            Ok((cargo, rustc.clone(), vec![("RUSTC", Some(rustc.into())), ("RUSTUP_TOOLCHAIN", None)]))
        }
        other => Err(format!("unknown toolchain `{other}` (stable, debian, nightly)")),
    }
}

/// The compiler's own path, so that each of the many invocations skips
/// rustup's proxy.
fn rustup_which(toolchain: Option<&str>) -> Option<PathBuf> {
    let mut cmd = Command::new("rustup");
    cmd.arg("which");
    if let Some(t) = toolchain {
        cmd.args(["--toolchain", t]);
    }
    let out = cmd.arg("rustc").stdin(Stdio::null()).stderr(Stdio::null()).output().ok()?;
    let path = String::from_utf8(out.stdout).ok()?.trim().to_string();
    if out.status.success() && !path.is_empty() {
        Some(PathBuf::from(path))
    } else {
        None
    }
}

pub fn load(name: &str) -> Result<Toolchain, String> {
    let (cargo, rustc, envs) = commands(name)?;
    let out = run_command(Command::new(&rustc).arg("-V")).map_err(|e| format!("{name}: {e}"))?;
    let version_line = String::from_utf8_lossy(&out.stdout).trim().to_string();
    let mut parts = version_line.split_whitespace().nth(1).unwrap_or("").split(['.', '-']);
    let version = match (parts.next().and_then(|p| p.parse().ok()), parts.next().and_then(|p| p.parse().ok())) {
        (Some(a), Some(b)) => (a, b),
        _ => return Err(format!("{name}: unexpected `rustc -V`: {version_line:?}")),
    };
    // The toolchain running the tests shares the macro crate the other
    // suites build (target/harness).
    let dylib = if name == "stable" { crate::common::build_macro("")? } else { build_macro(name, &cargo, &envs)? };
    Ok(Toolchain { name: name.to_string(), rustc, version, version_line, dylib })
}

fn build_macro(name: &str, cargo: &[OsString], envs: &[(&str, Option<OsString>)]) -> Result<PathBuf, String> {
    let dir = target_dir().join("oracle-macro").join(name);
    let mut cmd = Command::new(&cargo[0]);
    cmd.args(&cargo[1..])
        .args(["build", "--lib", "--message-format=json", "--manifest-path"])
        .arg(crate::common::root().join("Cargo.toml"))
        .arg("--target-dir")
        .arg(&dir)
        .env("RUSTFLAGS", "-D warnings");
    for (k, v) in envs {
        match v {
            Some(v) => cmd.env(k, v),
            None => cmd.env_remove(k),
        };
    }
    let out = run_command(&mut cmd)?;
    let stdout = String::from_utf8_lossy(&out.stdout);
    let mut dylib = None;
    for line in stdout.lines() {
        if !line.contains("\"reason\":\"compiler-artifact\"") || !line.contains("\"proc-macro\"") {
            continue;
        }
        if json_raw_field(line, "target").and_then(|t| json_string_field(t, "name")).as_deref() == Some("welm") {
            dylib = json_string_array(line, "filenames").into_iter().next();
        }
    }
    if !out.status.success() {
        return Err(format!(
            "{name}: building the macro crate failed:\n{}{}",
            stdout,
            String::from_utf8_lossy(&out.stderr)
        ));
    }
    dylib.map(PathBuf::from).ok_or_else(|| format!("{name}: no proc-macro artifact in cargo's output"))
}
