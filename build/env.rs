//! The environment the script reads: every variable, read once, into one
//! record. A variable the user sets is watched (`cargo:rerun-if-env-changed`)
//! where it is read, so that a new one is a field and the line that reads it.

use std::env;
use std::ffi::OsString;
use std::path::PathBuf;

/// A tool or value from the environment: its text and the variable it came
/// from (None: the platform default).
pub struct Setting {
    pub value: String,
    pub var: Option<String>,
}

/// What the script reads from its environment.
pub struct Env {
    /// The triple of the host, which the core is built for.
    pub host: String,
    pub manifest_dir: PathBuf,
    pub out_dir: PathBuf,
    /// Each tool or value in the order C/C++ build helpers try its
    /// variables (`variable_names`); None when none is set.
    pub cxx: Option<Setting>,
    pub cxxflags: Option<Setting>,
    pub ar: Option<Setting>,
    pub cxxstdlib: Option<Setting>,
    /// The jobs cargo gives the build (`NUM_JOBS`), 1 when not a number.
    pub num_jobs: usize,
    /// Where cargo's jobserver is (`CARGO_MAKEFLAGS`).
    pub makeflags: String,
    /// Whether the target links the C runtime statically (`crt-static`).
    pub crt_static: bool,
    /// Whether a developer prompt's `INCLUDE` is set (MSVC hosts).
    pub has_include: bool,
    /// The script's PATH, where programs named without a directory are found.
    pub path: OsString,
    /// Where the Visual Studio Installer may be: `ProgramFiles(x86)`, then
    /// `ProgramFiles`.
    #[cfg(windows)]
    pub program_files: [Option<OsString>; 2],
    /// The lines that ask cargo to run the script again when a variable it
    /// reads changes, printed once the build is done.
    pub rerun: String,
}

impl Env {
    pub fn read() -> Env {
        let mut read = Reader { rerun: String::new() };
        let host = read.cargo("HOST");
        let msvc_host = host.ends_with("-msvc");
        if msvc_host {
            // What a developer prompt or vcvarsall.bat sets, which cl.exe
            // and lib.exe read.
            read.watch("LIB");
            read.watch("VCINSTALLDIR");
        }
        let mut crt_static = false;
        for feature in read.cargo("CARGO_CFG_TARGET_FEATURE").split(',') {
            crt_static |= feature == "crt-static";
        }
        Env {
            manifest_dir: PathBuf::from(read.cargo("CARGO_MANIFEST_DIR")),
            out_dir: PathBuf::from(read.cargo("OUT_DIR")),
            cxx: read.tool("CXX", &host),
            cxxflags: read.tool("CXXFLAGS", &host),
            ar: read.tool("AR", &host),
            cxxstdlib: read.tool("CXXSTDLIB", &host),
            num_jobs: read.watched("NUM_JOBS").and_then(|jobs| number(&jobs)).unwrap_or(1),
            makeflags: read.cargo("CARGO_MAKEFLAGS"),
            crt_static,
            has_include: msvc_host && read.watched("INCLUDE").is_some(),
            path: read.system("PATH").unwrap_or_default(),
            #[cfg(windows)]
            program_files: [read.system("ProgramFiles(x86)"), read.system("ProgramFiles")],
            rerun: read.rerun,
            host,
        }
    }
}

/// Reads variables, and writes the rerun lines of those it watches.
struct Reader {
    rerun: String,
}

impl Reader {
    /// A variable cargo sets for every build script (empty when unset):
    /// cargo runs the script again itself when it changes.
    fn cargo(&mut self, name: &str) -> String {
        value(name).unwrap_or_default()
    }

    /// A variable of the system, where programs are found: not watched, as
    /// PATH differs from one shell or editor to the next where the programs
    /// it finds do not, and each difference would compile the core again.
    fn system(&mut self, name: &str) -> Option<OsString> {
        env::var_os(name)
    }

    /// A variable the user sets, watched.
    fn watched(&mut self, name: &str) -> Option<String> {
        self.watch(name);
        value(name)
    }

    /// A variable only the tools read, watched.
    fn watch(&mut self, name: &str) {
        self.rerun.push_str("cargo:rerun-if-env-changed=");
        self.rerun.push_str(name);
        self.rerun.push('\n');
    }

    /// The first of `variable_names` that is set (an empty value counts),
    /// each of them watched.
    fn tool(&mut self, var: &str, host: &str) -> Option<Setting> {
        let mut found = None;
        for name in &variable_names(var, host) {
            if let (None, Some(value)) = (&found, self.watched(name)) {
                found = Some(Setting { value, var: Some(name.clone()) });
            }
        }
        found
    }
}

fn value(name: &str) -> Option<String> {
    env::var_os(name).map(|value| value.to_string_lossy().into_owned())
}

/// The variables that set `var` for a build on `host`, in the order they
/// are tried.
fn variable_names(var: &str, host: &str) -> [String; 4] {
    let with = |suffix: &str| {
        let mut name = String::from(var);
        name.push('_');
        name.push_str(suffix);
        name
    };
    [with(host), with(&underscored(host)), String::from("HOST_") + var, var.to_string()]
}

/// A decimal number of only digits, as variables hold them.
pub fn number(text: &str) -> Option<usize> {
    if text.is_empty() {
        return None;
    }
    let mut n: usize = 0;
    for byte in text.bytes() {
        if !byte.is_ascii_digit() {
            return None;
        }
        n = n.checked_mul(10)?.checked_add(usize::from(byte - b'0'))?;
    }
    Some(n)
}

/// A triple as a variable name takes it: `x86_64_unknown_linux_gnu`.
pub fn underscored(host: &str) -> String {
    let mut name = String::with_capacity(host.len());
    for c in host.chars() {
        name.push(if c == '-' { '_' } else { c });
    }
    name
}

/// A setting whose value is more than white space: a blank one asks for
/// the platform default, as an unset one does.
pub fn given(setting: &Option<Setting>) -> Option<&Setting> {
    match setting {
        Some(setting) if !setting.value.trim().is_empty() => Some(setting),
        _ => None,
    }
}

#[cfg(test)]
mod tests {
    use super::*;

    #[test]
    fn variables_are_tried_from_the_host_triple_to_the_plain_name() {
        assert_eq!(
            variable_names("CXX", "x86_64-unknown-linux-gnu"),
            ["CXX_x86_64-unknown-linux-gnu", "CXX_x86_64_unknown_linux_gnu", "HOST_CXX", "CXX"]
        );
    }
}
