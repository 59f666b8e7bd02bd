//! The Windows tools of the simulated MSVC host, run under Wine: one
//! program that is cl.exe, lib.exe, vswhere.exe, clang-cl.exe, llvm-lib.exe
//! or cmd.exe by its own file name. Each checks its command line and its
//! environment the way the real tool would fail on them, then has Linux's
//! clang-cl and llvm-lib do the work (real COFF objects and archives)
//! through the harness's bridge: a request file in `WELM_SIM_BRIDGE`, whose
//! answer (status, stdout, stderr) the harness writes beside it. Every call
//! is logged, one line each, to `WELM_SIM_LOG`.
//!
//! cl.exe learns its target from where it lives
//! (`...\bin\Host<arch>\<target>\cl.exe`), as in Visual Studio; the headers
//! are libc++'s and mingw-w64's (no MSVC headers here), so that clang-cl
//! compiles what the script gives cl.exe.

use std::env;
use std::ffi::c_void;
use std::fs;
use std::io::Write;
use std::path::{Path, PathBuf};
use std::process::Command;
use std::time::Duration;

fn main() {
    let exe = env::current_exe().expect("the stand-in's own path");
    let name = exe.file_stem().map(|s| s.to_string_lossy().to_ascii_lowercase()).unwrap_or_default();
    let args: Vec<String> = env::args().skip(1).collect();
    log(&format!("{name} {} {}", exe.display(), args.join(" ")));
    let status = match name.as_str() {
        "cl" => cl(&exe, &args),
        // clang.exe takes cl's options after --driver-mode=cl, and
        // clang-cl-14 already does.
        "clang-cl" | "clang" => clang_cl(&args),
        "lib" | "llvm-lib" => lib(&name, &args),
        "vswhere" => vswhere(&exe, &args),
        "cmd" => cmd(),
        _ => {
            eprintln!("stand-in: no tool is called {name}");
            99
        }
    };
    std::process::exit(status);
}

fn log(line: &str) {
    if let Some(path) = env::var_os("WELM_SIM_LOG") {
        if let Ok(mut file) = fs::OpenOptions::new().append(true).create(true).open(path) {
            let _ = writeln!(file, "{line}");
        }
    }
}

// --- The bridge to Linux ----------------------------------------------------

#[link(name = "kernel32")]
extern "system" {
    fn GetModuleHandleW(name: *const u16) -> *mut c_void;
    fn GetProcAddress(module: *mut c_void, name: *const u8) -> *mut c_void;
    fn GetCommandLineW() -> *const u16;
    fn WideCharToMultiByte(
        page: u32,
        flags: u32,
        wide: *const u16,
        wide_len: i32,
        out: *mut u8,
        out_len: i32,
        default: *const u8,
        used_default: *mut i32,
    ) -> i32;
}

#[link(name = "advapi32")]
extern "system" {
    fn RegGetValueW(
        key: isize,
        subkey: *const u16,
        value: *const u16,
        flags: u32,
        kind: *mut u32,
        data: *mut c_void,
        size: *mut u32,
    ) -> i32;
}

fn wide(text: &str) -> Vec<u16> {
    text.encode_utf16().chain([0]).collect()
}

/// The Unix path of a Windows path, from Wine's own mapping.
fn unix_path(windows: &str) -> String {
    type UnixName = unsafe extern "C" fn(*const u16) -> *const i8;
    unsafe {
        let kernel32 = GetModuleHandleW(wide("kernel32").as_ptr());
        let found = GetProcAddress(kernel32, b"wine_get_unix_file_name\0".as_ptr());
        assert!(!found.is_null(), "not running under Wine");
        let convert: UnixName = std::mem::transmute(found);
        let name = convert(wide(windows).as_ptr());
        assert!(!name.is_null(), "no Unix path for {windows}");
        std::ffi::CStr::from_ptr(name).to_string_lossy().into_owned()
    }
}

/// Runs a Linux command through the harness; what it prints is printed.
fn run_unix(argv: &[String]) -> i32 {
    let bridge = PathBuf::from(env::var_os("WELM_SIM_BRIDGE").expect("WELM_SIM_BRIDGE"));
    let nanos = std::time::SystemTime::now().duration_since(std::time::UNIX_EPOCH).map_or(0, |d| d.as_nanos());
    let id = format!("{}-{nanos}", std::process::id());
    let request = bridge.join(format!("{id}.tmp"));
    fs::write(&request, argv.join("\0")).unwrap();
    fs::rename(&request, bridge.join(format!("{id}.req"))).unwrap();
    let status = bridge.join(format!("{id}.status"));
    loop {
        if let Ok(text) = fs::read_to_string(&status) {
            let out = fs::read(bridge.join(format!("{id}.out"))).unwrap_or_default();
            let err = fs::read(bridge.join(format!("{id}.err"))).unwrap_or_default();
            std::io::stdout().write_all(&out).unwrap();
            std::io::stderr().write_all(&err).unwrap();
            for ext in ["status", "out", "err"] {
                let _ = fs::remove_file(bridge.join(format!("{id}.{ext}")));
            }
            return text.trim().parse().unwrap_or(98);
        }
        std::thread::sleep(Duration::from_millis(3));
    }
}

/// clang-cl with the headers that stand in for MSVC's and the Windows
/// SDK's, building for `triple`.
fn clang_cl_command(triple: &str) -> Vec<String> {
    let mut argv: Vec<String> = vec!["clang-cl-14".into(), format!("--target={triple}")];
    for flag in ["/clang:-fgnuc-version=4.2.1", "-D_LIBCPP_NO_VCRUNTIME", "-D_UCRT"] {
        argv.push(flag.into());
    }
    if triple.starts_with("i686") {
        argv.push("-D_ALLOCA_S_MARKER_SIZE=8".into());
    }
    for dir in ["/usr/lib/llvm-14/include/c++/v1", "/usr/share/mingw-w64/include"] {
        argv.push("-imsvc".into());
        argv.push(dir.into());
    }
    argv
}

fn is_option(arg: &str) -> bool {
    arg.starts_with('/') || arg.starts_with('-')
}

// --- cl.exe -------------------------------------------------------------------

/// What cl.exe takes of the options a build may give it; any other stops
/// the stand-in (cl.exe itself would warn D9002 and go on without it).
const CL_OPTIONS: &[&str] = &[
    "c",
    "EP",
    "E",
    "GR",
    "GR-",
    "utf-8",
    "MD",
    "MT",
    "MDd",
    "MTd",
    "EHsc",
    "EHs",
    "EHa",
    "WX",
    "W0",
    "W1",
    "W2",
    "W3",
    "W4",
    "Wall",
    "O1",
    "O2",
    "Od",
    "Ox",
    "Os",
    "Zi",
    "Z7",
    "permissive-",
    "bigobj",
    "Gy",
    "Gw",
    "std:c++17",
    "std:c++20",
    "std:c++latest",
    "GL",
    "GL-",
];

fn cl(exe: &Path, args: &[String]) -> i32 {
    let bin = exe.parent().unwrap();
    let target = bin.file_name().unwrap().to_string_lossy().to_ascii_lowercase();
    let triple = match target.as_str() {
        "x64" => "x86_64-pc-windows-msvc",
        "x86" => "i686-pc-windows-msvc",
        "arm64" => "aarch64-pc-windows-msvc",
        _ => return fail_with(&format!("stand-in: no target for {}", bin.display())),
    };
    // ...\VC\Tools\MSVC\<version>\bin\Host<arch>\<target>
    let tools = bin.parent().and_then(Path::parent).and_then(Path::parent).unwrap();
    let (mut nologo, mut compile) = (false, false);
    let mut argv = clang_cl_command(triple);
    let mut i = 0;
    while i < args.len() {
        let arg = &args[i];
        i += 1;
        if !is_option(arg) {
            if !Path::new(arg).is_file() {
                return fail_with(&format!("cl : Command line error D8003 : missing source filename '{arg}'"));
            }
            // /Tp: a Unix path, which starts with a slash, is a source file.
            argv.push(format!("/Tp{}", unix_path(arg)));
            if target_is_preprocess(args) {
                eprintln!("{}", Path::new(arg).file_name().unwrap().to_string_lossy());
            }
            continue;
        }
        let option = &arg[1..];
        match option {
            "nologo" => nologo = true,
            "c" => {
                compile = true;
                argv.push(arg.clone());
            }
            // clang-cl makes no link-time code without -flto: nothing to ask.
            "GL" | "GL-" => {}
            "I" if i < args.len() => {
                argv.push("/I".into());
                argv.push(unix_path(&args[i]));
                i += 1;
            }
            _ if option.starts_with("Fo") => argv.push(format!("/Fo{}", unix_path(&option[2..]))),
            _ if option.starts_with('D') && option.len() > 1 => argv.push(arg.clone()),
            _ if CL_OPTIONS.contains(&option) => argv.push(arg.clone()),
            _ => {
                return fail_with(&format!(
                    "cl : Command line warning D9002 : ignoring unknown option '{arg}'\n\
                     (the stand-in stops here: the script gave cl.exe an option it does not know)"
                ))
            }
        }
    }
    if target_is_preprocess(args) {
        // cl.exe's own macros: clang-cl's preprocessor without clang's.
        argv.push("/U__clang__".into());
    }
    if !nologo {
        // Visual Studio in another language than English: nothing may read this.
        eprintln!("Microsoft (R) C/C++-Optimierungscompiler Version 19.38.33130 für {target}");
        eprintln!("Copyright (C) Microsoft Corporation. Alle Rechte vorbehalten.");
    }
    if compile {
        let include = env::var("INCLUDE").unwrap_or_default();
        let own = tools.join("include");
        if !include.split(';').any(|dir| Path::new(dir) == own) {
            return fail_with(&format!(
                "fatal error C1034: vector: no include path set (INCLUDE is {include:?}, without {})",
                own.display()
            ));
        }
        if let Ok(tmp) = env::var("TMP") {
            if !Path::new(&tmp).is_dir() {
                return fail_with(&format!(
                    "fatal error C1083: Cannot open compiler intermediate file: '{tmp}\\_CL_0a1b2c3d': \
                     No such file or directory"
                ));
            }
        }
    }
    run_unix(&argv)
}

fn target_is_preprocess(args: &[String]) -> bool {
    args.iter().any(|a| a == "/EP" || a == "-EP")
}

fn fail_with(message: &str) -> i32 {
    eprintln!("{message}");
    2
}

// --- clang-cl.exe, lib.exe, llvm-lib.exe ---------------------------------------

/// clang-cl as LLVM's Windows installer ships it: every option of its own
/// is passed on, paths made Linux's.
fn clang_cl(args: &[String]) -> i32 {
    let mut argv = clang_cl_command("x86_64-pc-windows-msvc");
    let mut i = 0;
    while i < args.len() {
        let arg = &args[i];
        i += 1;
        if arg == "/I" && i < args.len() {
            argv.push(arg.clone());
            argv.push(unix_path(&args[i]));
            i += 1;
        } else if let Some(path) = arg.strip_prefix("/Fo") {
            argv.push(format!("/Fo{}", unix_path(path)));
        } else if !is_option(arg) {
            argv.push(format!("/Tp{}", unix_path(arg)));
        } else {
            argv.push(arg.clone());
        }
    }
    run_unix(&argv)
}

fn lib(name: &str, args: &[String]) -> i32 {
    let mut argv = vec!["llvm-lib-14".to_string()];
    // llvm-lib takes a `%` in the archive's path for the pattern of its
    // temporary file (lib.exe does not): it writes in the bridge's folder,
    // and the archive is moved where it was asked for.
    let bridge = PathBuf::from(env::var_os("WELM_SIM_BRIDGE").expect("WELM_SIM_BRIDGE"));
    let written = bridge.join(format!("{}.lib", std::process::id()));
    let mut out = None;
    for arg in args {
        if !is_option(arg) {
            if !arg.to_ascii_lowercase().ends_with(".obj") || !Path::new(arg).is_file() {
                return fail_with(&format!("LINK : fatal error LNK1181: cannot open input file '{arg}'"));
            }
            argv.push(unix_path(arg));
            continue;
        }
        let option = &arg[1..];
        match option.split_once(':') {
            None if option.eq_ignore_ascii_case("nologo") => {}
            Some((key, path)) if key.eq_ignore_ascii_case("OUT") => {
                out = Some(PathBuf::from(path));
                argv.push(format!("/out:{}", unix_path(&written.display().to_string())));
            }
            Some((key, _)) if key.eq_ignore_ascii_case("MACHINE") => argv.push(arg.clone()),
            _ => return fail_with(&format!("{name} : warning LNK4044: unrecognized option '{arg}'; ignored")),
        }
    }
    let out = match out {
        Some(out) => out,
        None => return fail_with(&format!("{name}: stand-in: no /OUT: given")),
    };
    let status = run_unix(&argv);
    if status == 0 {
        if let Err(e) = fs::rename(&written, &out) {
            return fail_with(&format!("LINK : fatal error LNK1104: cannot open file '{}': {e}", out.display()));
        }
    }
    status
}

// --- vswhere.exe ----------------------------------------------------------------

/// vswhere's answer comes from `vswhere.txt` beside it: one installation a
/// line, `path|component,component`, newest first.
fn vswhere(exe: &Path, args: &[String]) -> i32 {
    let (mut utf8, mut latest, mut requires, mut property) = (false, false, None, None);
    let mut i = 0;
    while i < args.len() {
        let arg = args[i].as_str();
        i += 1;
        let value = args.get(i).cloned();
        match arg {
            "-nologo" => {}
            "-utf8" => utf8 = true,
            "-latest" => latest = true,
            "-products" | "-requires" | "-property" if value.is_some() => {
                i += 1;
                match arg {
                    "-requires" => requires = value,
                    "-property" => property = value,
                    _ => {}
                }
            }
            _ => return fail_with(&format!("Error 0x57: Unknown parameter: {arg}")),
        }
    }
    if !latest || property.as_deref() != Some("installationPath") {
        return fail_with("stand-in vswhere: the script asks for -latest ... -property installationPath");
    }
    let list = fs::read_to_string(exe.with_file_name("vswhere.txt")).unwrap_or_default();
    for line in list.lines() {
        let (path, components) = line.split_once('|').unwrap_or((line, ""));
        if requires.as_deref().map_or(true, |wanted| components.split(',').any(|c| c == wanted)) {
            let text = format!("{path}\r\n");
            let bytes = if utf8 { text.into_bytes() } else { oem_bytes(&text) };
            std::io::stdout().write_all(&bytes).unwrap();
            break;
        }
    }
    0
}

/// `text` in the OEM code page, as vswhere writes without -utf8.
fn oem_bytes(text: &str) -> Vec<u8> {
    let wide: Vec<u16> = text.encode_utf16().collect();
    let mut out = vec![0u8; wide.len() * 4 + 4];
    let null = std::ptr::null_mut();
    let n = unsafe {
        WideCharToMultiByte(
            1,
            0,
            wide.as_ptr(),
            wide.len() as i32,
            out.as_mut_ptr(),
            out.len() as i32,
            b"?\0".as_ptr(),
            null,
        )
    };
    out.truncate(n.max(0) as usize);
    out
}

// --- cmd.exe --------------------------------------------------------------------

/// Wine's cmd.exe (kept in `%SystemRoot%\wine-cmd`) with what Wine's lacks:
/// the AutoRun command of `HKCU\Software\Microsoft\Command Processor`, run
/// first in the same cmd unless /d comes before /c.
fn cmd() -> i32 {
    let line = unsafe {
        let p = GetCommandLineW();
        let mut n = 0;
        while *p.add(n) != 0 {
            n += 1;
        }
        String::from_utf16_lossy(std::slice::from_raw_parts(p, n))
    };
    let rest = skip_program(&line);
    let mut switches = String::new();
    let mut command = None;
    let mut words = rest;
    loop {
        let word_end = words.find(' ').unwrap_or(words.len());
        let word = &words[..word_end];
        if word.eq_ignore_ascii_case("/c") || word.eq_ignore_ascii_case("/k") {
            command = Some(words[word_end..].trim_start());
            break;
        }
        if word.is_empty() {
            break;
        }
        switches.push_str(word);
        switches.push(' ');
        words = words[word_end..].trim_start();
    }
    let no_autorun = switches.split(' ').any(|w| w.eq_ignore_ascii_case("/d"));
    let autorun = autorun();
    let line = match (command, autorun, no_autorun) {
        (Some(command), Some(autorun), false) => {
            log("cmd: AutoRun ran");
            let inner = match command.strip_prefix('"') {
                Some(quoted) => quoted.strip_suffix('"').unwrap_or(quoted),
                None => command,
            };
            format!("{switches}/d /c \"{autorun} & {inner}\"")
        }
        _ => rest.to_string(),
    };
    let real = Path::new(&env::var("SystemRoot").unwrap()).join("wine-cmd").join("cmd.exe");
    use std::os::windows::process::CommandExt;
    match Command::new(real).raw_arg(line).status() {
        Ok(status) => status.code().unwrap_or(97),
        Err(e) => fail_with(&format!("stand-in cmd: {e}")),
    }
}

fn skip_program(line: &str) -> &str {
    let rest = match line.strip_prefix('"') {
        Some(quoted) => &quoted[quoted.find('"').map_or(quoted.len(), |at| at + 1)..],
        None => &line[line.find(' ').unwrap_or(line.len())..],
    };
    rest.trim_start()
}

fn autorun() -> Option<String> {
    const HKEY_CURRENT_USER: isize = 0x8000_0001u32 as i32 as isize;
    const RRF_RT_REG_SZ: u32 = 2;
    let key = wide("Software\\Microsoft\\Command Processor");
    let value = wide("AutoRun");
    let mut data = vec![0u16; 4096];
    let mut size = (data.len() * 2) as u32;
    let status = unsafe {
        RegGetValueW(
            HKEY_CURRENT_USER,
            key.as_ptr(),
            value.as_ptr(),
            RRF_RT_REG_SZ,
            std::ptr::null_mut(),
            data.as_mut_ptr() as *mut c_void,
            &mut size,
        )
    };
    if status != 0 {
        return None;
    }
    let len = data.iter().position(|&c| c == 0).unwrap_or(0);
    Some(String::from_utf16_lossy(&data[..len])).filter(|s| !s.is_empty())
}
