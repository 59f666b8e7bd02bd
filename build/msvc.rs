//! Finding cl.exe and the Visual Studio environment it needs. Compiled on
//! Windows only (the tests include the parsing functions everywhere).

#[cfg(windows)]
use std::{env, ffi::OsString, path::Path, process::Command};

#[cfg(windows)]
use super::fail;
use super::probe::platform;
#[cfg(windows)]
use super::vars::find_in_path;

/// cl.exe from PATH (a developer prompt), else from the newest Visual Studio
/// with the C++ tools, whose environment then goes into `tool_env`.
#[cfg(windows)]
pub fn find_msvc(host: &str, tool_env: &mut Vec<(String, String)>) -> String {
    let path = env::var_os("PATH").unwrap_or_default();
    if let Some(cl) = find_in_path("cl.exe", &path) {
        return cl.display().to_string();
    }
    if let Some(vars) = vcvars_env(host) {
        let path = vars.iter().find(|(k, _)| k.to_ascii_uppercase() == "PATH").map(|(_, v)| OsString::from(v));
        if let Some(cl) = path.and_then(|p| find_in_path("cl.exe", &p)) {
            *tool_env = vars;
            return cl.display().to_string();
        }
    }
    fail(
        "no C++ compiler found: cl.exe is not on PATH and vswhere finds no Visual Studio with the C++ tools. \
         Install Visual Studio or its Build Tools with the \"Desktop development with C++\" workload, \
         run cargo from a Developer Command Prompt, or set CXX to a C++ compiler",
    )
}

/// The environment that Visual Studio's vcvarsall.bat sets up for `host`.
#[cfg(windows)]
pub fn vcvars_env(host: &str) -> Option<Vec<(String, String)>> {
    let arch = vcvars_arch(host)?;
    let program_files = env::var_os("ProgramFiles(x86)").or_else(|| env::var_os("ProgramFiles"))?;
    let vswhere = Path::new(&program_files).join("Microsoft Visual Studio").join("Installer").join("vswhere.exe");
    let component = if arch == "arm64" {
        "Microsoft.VisualStudio.Component.VC.Tools.ARM64"
    } else {
        "Microsoft.VisualStudio.Component.VC.Tools.x86.x64"
    };
    let out = Command::new(vswhere)
        .args(["-latest", "-products", "*", "-requires", component, "-property", "installationPath"])
        .output()
        .ok()?;
    let install = String::from_utf8_lossy(&out.stdout).lines().next()?.trim().to_string();
    if install.is_empty() {
        return None;
    }
    let bat = Path::new(&install).join("VC").join("Auxiliary").join("Build").join("vcvarsall.bat");
    let text = run_vcvars(&bat, arch)?;
    let vars = parse_set_output(&text);
    if vars.is_empty() {
        None
    } else {
        Some(vars)
    }
}

#[cfg(windows)]
fn run_vcvars(bat: &Path, arch: &str) -> Option<String> {
    use std::os::windows::process::CommandExt;
    // cmd.exe reads its own quoting: the whole command in one pair of quotes.
    let out = Command::new("cmd").raw_arg(format!("/c \"\"{}\" {arch} >nul && set\"", bat.display())).output().ok()?;
    if out.status.success() {
        Some(String::from_utf8_lossy(&out.stdout).into_owned())
    } else {
        None
    }
}

/// vcvarsall.bat's argument for a native toolchain on `host`.
fn vcvars_arch(host: &str) -> Option<&'static str> {
    match platform(host).0 {
        "x86_64" => Some("x64"),
        "x86" => Some("x86"),
        "aarch64" => Some("arm64"),
        _ => None,
    }
}

/// The `KEY=VALUE` lines that `set` prints (cmd's `=C:=C:\` entries left out).
fn parse_set_output(text: &str) -> Vec<(String, String)> {
    let mut vars = Vec::new();
    for line in text.lines() {
        let line = line.trim_end_matches('\r');
        match line.find('=') {
            Some(at) if at > 0 => vars.push((line[..at].to_string(), line[at + 1..].to_string())),
            _ => {}
        }
    }
    vars
}

#[cfg(test)]
mod tests {
    use super::*;

    #[test]
    fn the_visual_studio_environment_is_read_from_set() {
        let text = "ALLUSERSPROFILE=C:\\ProgramData\r\n=C:=C:\\work\r\nINCLUDE=C:\\VS\\include;C:\\Kits\\ucrt\r\n\
                    Path=C:\\VS\\bin\\Hostx64\\x64;C:\\Windows\r\nWEIRD=a=b\r\n\r\nnot a variable\r\n";
        let vars = parse_set_output(text);
        let expected = [
            ("ALLUSERSPROFILE", r"C:\ProgramData"),
            ("INCLUDE", r"C:\VS\include;C:\Kits\ucrt"),
            ("Path", r"C:\VS\bin\Hostx64\x64;C:\Windows"),
            ("WEIRD", "a=b"),
        ];
        let expected: Vec<(String, String)> = expected.iter().map(|(k, v)| (k.to_string(), v.to_string())).collect();
        assert_eq!(vars, expected);
        assert_eq!(vcvars_arch("x86_64-pc-windows-msvc"), Some("x64"));
        assert_eq!(vcvars_arch("i686-pc-windows-msvc"), Some("x86"));
        assert_eq!(vcvars_arch("aarch64-pc-windows-msvc"), Some("arm64"));
    }
}
