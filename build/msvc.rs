//! Finding cl.exe and the Visual Studio environment it needs. Compiled on
//! Windows only (the tests include the parsing functions everywhere).

#[cfg(windows)]
use std::{
    ffi::{OsStr, OsString},
    path::{Path, PathBuf},
    process::{Command, Stdio},
};

#[cfg(windows)]
use super::env::Env;
use super::probe::platform;
use super::tools::tool_path;
#[cfg(windows)]
use super::tools::{command, find_in_path, printed};
#[cfg(windows)]
use super::{fail, joined};

/// What to do when no cl.exe can be had.
#[cfg(windows)]
pub const INSTALL_MSVC: &str = "Install Visual Studio 2019 or later, or its Build Tools, with the \
     \"Desktop development with C++\" workload (on an ARM64 machine with its ARM64 build tools), \
     run cargo from a Developer Command Prompt, or set CXX to a C++ compiler";

/// cl.exe from PATH (a developer prompt), else from the newest Visual Studio
/// with the C++ tools for `host`, with the environment it then needs.
#[cfg(windows)]
pub fn find_msvc(env: &Env) -> (String, Vec<(String, String)>) {
    if let Some(cl) = find_in_path("cl.exe", &env.path) {
        return (cl.to_string_lossy().into_owned(), Vec::new());
    }
    match vcvars_env(env) {
        Ok(found) => found,
        Err(reason) => fail(&["no C++ compiler found: cl.exe is not on PATH, and ", &reason, ". ", INSTALL_MSVC]),
    }
}

/// The cl.exe of the newest Visual Studio with the C++ tools for `host` and
/// the variables its vcvarsall.bat sets that cl.exe and lib.exe need; or why
/// there is none, in words that fit after "cl.exe is not on PATH, and".
#[cfg(windows)]
pub fn vcvars_env(env: &Env) -> Result<(String, Vec<(String, String)>), String> {
    let host = &env.host;
    let (arch, component) = match tools_component(host) {
        Some(found) => found,
        None => return Err(joined(&["Visual Studio has no C++ tools for ", host])),
    };
    let vswhere = find_vswhere(env)?;
    let shown = vswhere.to_string_lossy().into_owned();
    // -utf8: the installation's path as it is, whatever the code page.
    let mut args = Vec::new();
    for arg in
        ["-nologo", "-utf8", "-latest", "-products", "*", "-requires", component, "-property", "installationPath"]
    {
        args.push(OsString::from(arg));
    }
    let out = match command(&shown, &args, &[]).output() {
        Ok(out) => out,
        Err(e) => return Err(joined(&[&shown, " cannot run: ", &e.to_string()])),
    };
    if !out.status.success() {
        return Err(joined(&[&shown, " failed:\n", &last_lines(&printed(&out))]));
    }
    let install = String::from_utf8_lossy(&out.stdout).lines().next().unwrap_or("").trim().to_string();
    if install.is_empty() {
        return Err(joined(&[
            "vswhere finds no Visual Studio with the C++ tools for ",
            arch,
            " (the component ",
            component,
            ")",
        ]));
    }
    let bat = Path::new(&install).join("VC").join("Auxiliary").join("Build").join("vcvarsall.bat");
    let mut failures = Vec::new();
    for arg in vcvars_args(host) {
        match run_vcvars(&bat, arg) {
            Ok(vars) => match tool_path(&vars).and_then(|path| find_in_path("cl.exe", OsStr::new(path))) {
                Some(cl) => return Ok((cl.to_string_lossy().into_owned(), vars)),
                None => failures.push(joined(&["`\"", &bat.to_string_lossy(), "\" ", arg, "` puts no cl.exe on PATH"])),
            },
            Err(reason) => failures.push(reason),
        }
    }
    Err(failures.join("; then "))
}

/// vswhere.exe where the Visual Studio Installer puts it (since 2017),
/// else on PATH.
#[cfg(windows)]
fn find_vswhere(env: &Env) -> Result<PathBuf, String> {
    let mut tried = String::new();
    for dir in env.program_files.iter().flatten() {
        let vswhere = Path::new(dir).join("Microsoft Visual Studio").join("Installer").join("vswhere.exe");
        if vswhere.is_file() {
            return Ok(vswhere);
        }
        tried.push_str(if tried.is_empty() { "no " } else { ", no " });
        tried.push_str(&vswhere.to_string_lossy());
    }
    if let Some(vswhere) = find_in_path("vswhere.exe", &env.path) {
        return Ok(vswhere);
    }
    Err(joined(&[
        "there is no vswhere.exe to find Visual Studio with (",
        &tried,
        if tried.is_empty() { "none on PATH" } else { ", none on PATH" },
        "): the Visual Studio Installer is not installed",
    ]))
}

/// The variables `vcvarsall.bat arg` sets. cmd runs it without AutoRun
/// (/d: a user's AutoRun may print, or change PATH), and writes `set`'s
/// output as UTF-16 (/u), which does not depend on the code page. The
/// file's path goes in through a variable, in quotes: no character of a
/// path is special there, not even `%`. vcvarsall's own output goes to
/// stderr, for the message when it fails.
#[cfg(windows)]
fn run_vcvars(bat: &Path, arg: &str) -> Result<Vec<(String, String)>, String> {
    use std::os::windows::process::CommandExt;
    const BAT: &str = "__WELM_VCVARSALL";
    let out = Command::new("cmd")
        .raw_arg(joined(&["/d /u /c \"\"%", BAT, "%\" ", arg, " 1>&2 && set\""]))
        .env(BAT, bat)
        .stdin(Stdio::null())
        .output()
        .map_err(|e| joined(&["cmd cannot run: ", &e.to_string()]))?;
    let vars = tool_vars(&decode_cmd_output(&out.stdout));
    if out.status.success() && !vars.is_empty() {
        Ok(vars)
    } else {
        let shown = bat.to_string_lossy();
        Err(joined(&["`\"", &shown, "\" ", arg, "` failed:\n", &last_lines(&decode_cmd_output(&out.stderr))]))
    }
}

/// The last lines of a tool's output, for a message.
#[cfg(windows)]
fn last_lines(text: &str) -> String {
    const SHOWN: usize = 10;
    let lines: Vec<&str> = text.lines().map(str::trim_end).filter(|l| !l.is_empty()).collect();
    lines[lines.len().saturating_sub(SHOWN)..].join("\n")
}

/// What `cmd /u` wrote: UTF-16LE (text that starts with an ASCII
/// character, as `set`'s and vcvarsall's do), else whatever a program it
/// ran wrote, read as UTF-8.
fn decode_cmd_output(bytes: &[u8]) -> String {
    if bytes.len() >= 2 && bytes.len() % 2 == 0 && bytes[1] == 0 {
        let units: Vec<u16> = bytes.chunks(2).map(|pair| u16::from_le_bytes([pair[0], pair[1]])).collect();
        String::from_utf16_lossy(&units)
    } else {
        String::from_utf8_lossy(bytes).into_owned()
    }
}

/// The variables of `set`'s output that cl.exe and lib.exe need: where the
/// headers and libraries are, and PATH for the tools and their DLLs. The
/// others (USERPROFILE, TMP, ...) stay as the script has them.
fn tool_vars(text: &str) -> Vec<(String, String)> {
    const NEEDED: [&str; 4] = ["INCLUDE", "LIB", "LIBPATH", "PATH"];
    let mut vars = Vec::new();
    for line in text.lines() {
        let line = line.trim_end_matches('\r');
        if let Some(at) = line.find('=') {
            let name = &line[..at];
            if NEEDED.iter().any(|needed| name.eq_ignore_ascii_case(needed)) {
                vars.push((name.to_string(), line[at + 1..].to_string()));
            }
        }
    }
    vars
}

/// The host's architecture as vswhere asks for it, and the component
/// that holds its C++ tools.
fn tools_component(host: &str) -> Option<(&'static str, &'static str)> {
    match platform(host).0 {
        "x86_64" => Some(("x64", "Microsoft.VisualStudio.Component.VC.Tools.x86.x64")),
        "x86" => Some(("x86", "Microsoft.VisualStudio.Component.VC.Tools.x86.x64")),
        "aarch64" => Some(("arm64", "Microsoft.VisualStudio.Component.VC.Tools.ARM64")),
        _ => None,
    }
}

/// vcvarsall.bat's arguments for tools that build for `host`, in the order
/// tried: the native tools, then the cross tools hosted on the other
/// architecture that the same installation may have instead. An ARM64
/// Visual Studio usually has only the x64-hosted ones (which ARM64 Windows
/// runs emulated), and an x64 one may lack the x86-hosted native tools.
fn vcvars_args(host: &str) -> &'static [&'static str] {
    match platform(host).0 {
        "x86_64" => &["x64", "x86_x64"],
        "x86" => &["x86", "x64_x86"],
        "aarch64" => &["arm64", "x64_arm64"],
        _ => &[],
    }
}

#[cfg(test)]
mod tests {
    use super::*;

    #[test]
    fn only_the_tools_variables_are_read_from_set() {
        let text = "ALLUSERSPROFILE=C:\\ProgramData\r\nINCLUDE=C:\\VS\\include;C:\\Kits\\ucrt\r\n\
                    LIB=C:\\VS\\lib\\x64\r\nLIBPATH=C:\\VS\\lib\\x64\r\nLIBRARY=no\r\n\
                    Path=C:\\VS\\bin\\Hostx64\\x64;C:\\Windows\r\nUSERPROFILE=C:\\Users\\Łukasz\r\n\
                    WEIRD=a=b\r\n\r\nnot a variable\r\n";
        let expected = [
            ("INCLUDE", r"C:\VS\include;C:\Kits\ucrt"),
            ("LIB", r"C:\VS\lib\x64"),
            ("LIBPATH", r"C:\VS\lib\x64"),
            ("Path", r"C:\VS\bin\Hostx64\x64;C:\Windows"),
        ];
        let expected: Vec<(String, String)> = expected.iter().map(|(k, v)| (k.to_string(), v.to_string())).collect();
        let vars = tool_vars(text);
        assert_eq!(vars, expected);
        assert_eq!(tool_path(&vars), Some(r"C:\VS\bin\Hostx64\x64;C:\Windows"));
    }

    #[test]
    fn cmd_output_is_read_as_utf16_whatever_the_code_page() {
        let text = "Path=C:\\Program Files\\VS Ü 開発\\bin;C:\\Windows\r\n";
        let utf16: Vec<u8> = text.encode_utf16().flat_map(u16::to_le_bytes).collect();
        assert_eq!(decode_cmd_output(&utf16), text);
        // A program's own output, as UTF-8 text.
        assert_eq!(decode_cmd_output("ß error\r\n".as_bytes()), "ß error\r\n");
        assert_eq!(decode_cmd_output(b""), "");
    }

    #[test]
    fn each_host_asks_for_its_tools_native_first() {
        let cases: &[(&str, Option<&str>, &[&str])] = &[
            ("x86_64-pc-windows-msvc", Some("x86.x64"), &["x64", "x86_x64"]),
            ("i686-pc-windows-msvc", Some("x86.x64"), &["x86", "x64_x86"]),
            ("aarch64-pc-windows-msvc", Some("ARM64"), &["arm64", "x64_arm64"]),
            ("thumbv7a-pc-windows-msvc", None, &[]),
        ];
        for (host, component, args) in cases {
            let got =
                tools_component(host).map(|(_, c)| c.trim_start_matches("Microsoft.VisualStudio.Component.VC.Tools."));
            assert_eq!(got, *component, "{host}");
            assert_eq!(vcvars_args(host), *args, "{host}");
        }
    }
}
