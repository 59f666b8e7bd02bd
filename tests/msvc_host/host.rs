//! The build script on a simulated Windows host with the MSVC toolchain: the
//! script built for Windows runs under Wine with the environment cargo gives
//! a build script there, in a Wine prefix of its own per case that holds
//! what that machine has: Visual Studio installations (vcvarsall.bat, cl.exe
//! and lib.exe for some hosts and targets), the Visual Studio Installer's
//! vswhere.exe, LLVM's clang-cl, a developer prompt's variables, a cmd
//! AutoRun. The tools are the stand-ins of standin.rs, whose compiles and
//! archives this program runs on Linux (the bridge). Each case either builds
//! (an archive of real COFF objects for the host's machine, with the C
//! runtime asked for) or stops with its message.
//!
//!   host ROOT OUT [NAME...]
//!
//! ROOT is the crate, OUT holds build-script.exe, standin.exe and the Wine
//! prefix `wine-base` that each case's prefix is linked from; NAME picks the
//! cases whose names hold it. Prints one
//! line per case and `N passed, N failed`; exits non-zero on a failure.

use std::collections::VecDeque;
use std::env;
use std::fs;
use std::path::{Path, PathBuf};
use std::process::{Command, Stdio};
use std::sync::Mutex;
use std::time::{Duration, Instant};

const WINE: &str = "/usr/lib/wine/wine64";
const WINESERVER: &str = "/usr/lib/wine/wineserver64";
const OVERRIDES: &str = "mscoree,mshtml=;cmd.exe=n,b";
const VS: &str = r"C:\Program Files\Microsoft Visual Studio\2022";
const TOOLS: &str = r"VC\Tools\MSVC\14.38.33130";
const X64: &str = "Microsoft.VisualStudio.Component.VC.Tools.x86.x64";
const ARM64: &str = "Microsoft.VisualStudio.Component.VC.Tools.ARM64";

/// A Visual Studio installation: its folder under `VS`, the tools it has
/// (host, target as vcvarsall names them) and the components vswhere says
/// it has.
struct Install {
    folder: &'static str,
    tools: &'static [(&'static str, &'static str)],
    components: &'static [&'static str],
}

/// A developer prompt: the variables vcvarsall.bat set in it, for an
/// installation's tools.
struct Prompt {
    folder: &'static str,
    host: &'static str,
    target: &'static str,
}

enum Expect {
    /// The archive holds objects for `machine` (llvm-readobj's name) built
    /// against the C runtime `crt`; the log has each text and none of
    /// `absent`.
    Builds { machine: &'static str, crt: &'static str, log: &'static [&'static str], absent: &'static [&'static str] },
    /// The script stops with a message holding each text.
    Fails(&'static [&'static str]),
}

struct Case {
    name: &'static str,
    host: &'static str,
    installs: Vec<Install>,
    vswhere: bool,
    llvm: bool,
    prompt: Option<Prompt>,
    vars: Vec<(&'static str, &'static str)>,
    autorun: Option<&'static str>,
    /// TMP as the user's registry sets it.
    tmp: Option<&'static str>,
    /// The folder names the crate and OUT_DIR are in.
    crate_folder: &'static str,
    out_folder: &'static str,
    expect: Expect,
}

fn case(name: &'static str, expect: Expect) -> Case {
    Case {
        name,
        host: "x86_64-pc-windows-msvc",
        installs: vec![community(&[("x64", "x64")])],
        vswhere: true,
        llvm: false,
        prompt: None,
        vars: Vec::new(),
        autorun: None,
        tmp: None,
        crate_folder: "welm",
        out_folder: "out",
        expect,
    }
}

fn community(tools: &'static [(&'static str, &'static str)]) -> Install {
    Install { folder: "Community", tools, components: &[X64] }
}

fn cases() -> Vec<Case> {
    const AMD64: &str = "IMAGE_FILE_MACHINE_AMD64";
    const CL_X64: &str = r"Hostx64\x64\cl.exe /nologo /O1 /GR- /utf-8 /c /MD /I ";
    const LIB_X64: &str = r"Hostx64\x64\lib.exe /nologo /OUT:";
    let builds_x64 = |log: &'static [&'static str]| Expect::Builds { machine: AMD64, crt: "msvcrt", log, absent: &[] };
    vec![
        Case {
            prompt: Some(Prompt { folder: "Community", host: "x64", target: "x64" }),
            // Cargo on Windows names a semaphore, which the script cannot
            // poll: one unit.
            vars: vec![("CARGO_MAKEFLAGS", "-j --jobserver-fds=cargo-jobserver-4242 --jobserver-auth=cargo-jobserver-4242")],
            ..case(
                "developer-prompt",
                Expect::Builds {
                    machine: AMD64,
                    crt: "msvcrt",
                    log: &[CL_X64, LIB_X64],
                    absent: &["vswhere", "cmd "],
                },
            )
        },
        case("found-through-vswhere", builds_x64(&[r"vswhere.exe -nologo -utf8 -latest", CL_X64, LIB_X64])),
        Case {
            vars: vec![("CXX", "cl.exe")],
            ..case("cxx-cl-outside-a-prompt", builds_x64(&[r"vswhere.exe", CL_X64, LIB_X64]))
        },
        Case {
            // clang-cl finds Visual Studio itself: with none here, the
            // script goes on without its environment, and archives with
            // the llvm-lib beside clang-cl. /WX: clang-cl is given only
            // flags it uses.
            installs: Vec::new(),
            vswhere: false,
            llvm: true,
            vars: vec![("CXX", "clang-cl"), ("CXXFLAGS", "/W4 /WX")],
            ..case(
                "cxx-clang-cl-with-wx",
                Expect::Builds {
                    machine: AMD64,
                    crt: "msvcrt",
                    log: &[r"clang-cl.exe /nologo /O1 /GR- /utf-8 /c /MD /I ", "/W4 /WX /std:c++17 /EHsc -fno-lto ", r"LLVM\bin\llvm-lib.exe /nologo /OUT:"],
                    absent: &["/GL-"],
                },
            )
        },
        Case {
            // A clang driver in cl mode by its flags.
            installs: Vec::new(),
            vswhere: false,
            llvm: true,
            vars: vec![("CXX", "clang"), ("CXXFLAGS", "--driver-mode=cl /WX")],
            ..case(
                "cxx-clang-driver-mode-cl",
                Expect::Builds {
                    machine: AMD64,
                    crt: "msvcrt",
                    log: &[r"clang.exe /nologo /O1 /GR- /utf-8 /c /MD /I ", "--driver-mode=cl /WX /std:c++17 /EHsc -fno-lto "],
                    absent: &["/GL-"],
                },
            )
        },
        Case {
            // An x86 prompt (a 32-bit target's build) on an x64 host: the
            // prompt's cl.exe builds for x86, so Visual Studio's x64 tools
            // build the core.
            installs: vec![community(&[("x64", "x64"), ("x64", "x86")])],
            prompt: Some(Prompt { folder: "Community", host: "x64", target: "x86" }),
            ..case("wrong-architecture-prompt", builds_x64(&[r"Hostx64\x86\cl.exe /nologo /EP", CL_X64, LIB_X64]))
        },
        Case {
            // Visual Studio on an ARM64 machine often has only the
            // x64-hosted ARM64 tools (Windows runs them emulated).
            host: "aarch64-pc-windows-msvc",
            installs: vec![Install { folder: "Community", tools: &[("x64", "arm64")], components: &[X64, ARM64] }],
            // Warnings as errors: the core is clean for each target.
            vars: vec![("CXXFLAGS", "/W4 /WX")],
            ..case(
                "arm64-host-with-x64-hosted-tools",
                Expect::Builds {
                    machine: "IMAGE_FILE_MACHINE_ARM64",
                    crt: "msvcrt",
                    log: &[r"Hostx64\arm64\cl.exe /nologo /O1", r"Hostx64\arm64\lib.exe /nologo /OUT:"],
                    absent: &[],
                },
            )
        },
        Case {
            host: "i686-pc-windows-msvc",
            installs: vec![community(&[("x86", "x86"), ("x64", "x64")])],
            vars: vec![("CXXFLAGS", "/W4 /WX")],
            ..case(
                "i686-host",
                Expect::Builds {
                    machine: "IMAGE_FILE_MACHINE_I386",
                    crt: "msvcrt",
                    log: &[r"Hostx86\x86\cl.exe /nologo /O1"],
                    absent: &[],
                },
            )
        },
        Case {
            // Characters no ASCII code page holds, in Visual Studio's path
            // (vswhere's answer, vcvarsall's PATH), the crate's, OUT_DIR
            // and TMP (which cl.exe writes to), and cmd's `&` and `%` where
            // cmd does not go.
            installs: vec![Install { folder: "Build Tools Ü 開発", tools: &[("x64", "x64")], components: &[X64] }],
            tmp: Some(r"C:\users\Łukasz Żółć\Temp"),
            crate_folder: "crate Ü & 100% (x86)",
            out_folder: "out Łódź 開発 & 100%",
            ..case("non-ascii-paths-and-variables", builds_x64(&[r"Build Tools Ü 開発\VC\Tools", CL_X64]))
        },
        Case {
            autorun: Some(r#"echo AutoRun: PATH=C:\AutoRun & set "PATH=C:\AutoRun;%PATH%" & set "INCLUDE=C:\AutoRun""#),
            ..case(
                "cmd-autorun",
                Expect::Builds { machine: AMD64, crt: "msvcrt", log: &[CL_X64], absent: &["AutoRun ran"] },
            )
        },
        Case {
            vars: vec![("CARGO_CFG_TARGET_FEATURE", "crt-static,fxsr,sse,sse2")],
            ..case(
                "crt-static",
                Expect::Builds {
                    machine: AMD64,
                    crt: "libcmt",
                    log: &[r"Hostx64\x64\cl.exe /nologo /O1 /GR- /utf-8 /c /MT /I "],
                    absent: &[],
                },
            )
        },
        // Failures, each with its own message.
        Case {
            installs: Vec::new(),
            vswhere: false,
            ..case(
                "no-visual-studio",
                Expect::Fails(&[
                    "error: welm: no C++ compiler found: cl.exe is not on PATH, and there is no vswhere.exe",
                    r"(no C:\Program Files (x86)\Microsoft Visual Studio\Installer\vswhere.exe",
                    "Desktop development with C++",
                ]),
            )
        },
        Case {
            installs: vec![Install { folder: "Community", tools: &[], components: &["Microsoft.VisualStudio.Component.Roslyn.Compiler"] }],
            ..case(
                "vswhere-finds-no-cpp-tools",
                Expect::Fails(&[
                    "error: welm: no C++ compiler found: cl.exe is not on PATH, and vswhere finds no Visual Studio with \
                     the C++ tools for x64 (the component Microsoft.VisualStudio.Component.VC.Tools.x86.x64)",
                ]),
            )
        },
        Case {
            // The component is there, its tools are not (a broken install).
            installs: vec![community(&[])],
            ..case(
                "vcvarsall-fails",
                Expect::Fails(&[
                    r#"error: welm: no C++ compiler found: cl.exe is not on PATH, and `"C:\Program Files\Microsoft Visual Studio\2022\Community\VC\Auxiliary\Build\vcvarsall.bat" x64` failed:"#,
                    "[ERROR:vcvars.bat] Visual Studio's tools for host 'x64' and target 'x64' are not installed",
                    r#"; then `"C:\Program Files\Microsoft Visual Studio\2022\Community\VC\Auxiliary\Build\vcvarsall.bat" x86_x64` failed:"#,
                ]),
            )
        },
        Case {
            installs: Vec::new(),
            vswhere: false,
            vars: vec![("CXX", "cl.exe")],
            ..case(
                "cxx-cl-without-visual-studio",
                Expect::Fails(&[
                    "error: welm: the C++ compiler `cl.exe` (from CXX) needs Visual Studio's environment (INCLUDE, LIB) \
                     outside a Developer Command Prompt, and there is no vswhere.exe",
                ]),
            )
        },
        Case {
            installs: vec![community(&[("x64", "x86")])],
            prompt: Some(Prompt { folder: "Community", host: "x64", target: "x86" }),
            ..case(
                "wrong-architecture-prompt-without-host-tools",
                Expect::Fails(&[
                    r"\bin\Hostx64\x86\cl.exe` (the default) builds for i686-pc-windows-msvc, but welm is a proc macro",
                    "or run cargo from a Developer Command Prompt for x86_64-pc-windows-msvc",
                    "[ERROR:vcvars.bat] Visual Studio's tools for host 'x64' and target 'x64' are not installed",
                ]),
            )
        },
    ]
}

// --- Setting up a case ------------------------------------------------------

/// A Unix path as Wine's Z: drive shows it.
fn windows_path(path: &Path) -> String {
    let mut text = String::from("Z:");
    text.push_str(&path.display().to_string().replace('/', "\\"));
    text
}

/// Where a `C:\...` path of the case's prefix is on Linux.
fn in_prefix(prefix: &Path, windows: &str) -> PathBuf {
    let rest = windows.strip_prefix(r"C:\").expect("a C: path");
    let mut path = prefix.join("drive_c");
    for part in rest.split('\\') {
        path.push(part);
    }
    path
}

fn link_tool(standin: &Path, to: &Path) {
    fs::create_dir_all(to.parent().unwrap()).unwrap();
    let _ = fs::remove_file(to);
    fs::hard_link(standin, to).unwrap();
}

/// Wine's .reg text for a string: non-ASCII as `\x` escapes.
fn reg_string(text: &str) -> String {
    let mut out = String::new();
    for c in text.chars() {
        match c {
            '\\' => out.push_str("\\\\"),
            '"' => out.push_str("\\\""),
            c if c.is_ascii() => out.push(c),
            c => {
                let mut units = [0u16; 2];
                for unit in c.encode_utf16(&mut units) {
                    out.push_str(&format!("\\x{unit:04x}"));
                }
            }
        }
    }
    out
}

struct Paths {
    root: PathBuf,
    out: PathBuf,
}

/// The case's prefix, crate link and OUT_DIR, and the command that runs
/// the build script.
fn set_up(case: &Case, paths: &Paths, dir: &Path) -> Command {
    let _ = fs::remove_dir_all(dir);
    fs::create_dir_all(dir).unwrap();
    let prefix = dir.join("prefix");
    let base = paths.out.join("wine-base");
    assert!(!fs::symlink_metadata(&base).unwrap().file_type().is_symlink(), "the base prefix must not be a link");
    // The base prefix's files are shared, except the registry, which Wine
    // writes back.
    let status = Command::new("cp").arg("-al").arg(&base).arg(&prefix).status().unwrap();
    assert!(status.success(), "cp -al of the Wine prefix");
    for reg in ["system.reg", "user.reg", "userdef.reg"] {
        let path = prefix.join(reg);
        let text = fs::read(&path).unwrap();
        fs::remove_file(&path).unwrap();
        fs::write(&path, text).unwrap();
    }
    let standin = paths.out.join("standin.exe");
    // cmd.exe with AutoRun: Wine's own moves aside.
    let system32 = prefix.join("drive_c/windows/system32");
    fs::create_dir_all(prefix.join("drive_c/windows/wine-cmd")).unwrap();
    fs::rename(system32.join("cmd.exe"), prefix.join("drive_c/windows/wine-cmd/cmd.exe")).unwrap();
    link_tool(&standin, &system32.join("cmd.exe"));

    let mut vswhere_list = String::new();
    for install in &case.installs {
        let root = format!(r"{VS}\{}", install.folder);
        let bat = in_prefix(&prefix, &format!(r"{root}\VC\Auxiliary\Build\vcvarsall.bat"));
        fs::create_dir_all(bat.parent().unwrap()).unwrap();
        fs::copy(paths.root.join("tests/msvc_host/vcvarsall.bat"), &bat).unwrap();
        fs::create_dir_all(in_prefix(&prefix, &format!(r"{root}\{TOOLS}\include"))).unwrap();
        for (host, target) in install.tools {
            let bin = format!(r"{root}\{TOOLS}\bin\Host{host}\{target}");
            link_tool(&standin, &in_prefix(&prefix, &format!(r"{bin}\cl.exe")));
            link_tool(&standin, &in_prefix(&prefix, &format!(r"{bin}\lib.exe")));
        }
        vswhere_list.push_str(&format!("{root}|{}\n", install.components.join(",")));
    }
    if case.vswhere {
        let vswhere = in_prefix(&prefix, r"C:\Program Files (x86)\Microsoft Visual Studio\Installer\vswhere.exe");
        link_tool(&standin, &vswhere);
        fs::write(vswhere.with_file_name("vswhere.txt"), vswhere_list).unwrap();
    }
    let mut win_path = Vec::new();
    if case.llvm {
        for tool in ["clang-cl.exe", "clang.exe", "llvm-lib.exe"] {
            link_tool(&standin, &in_prefix(&prefix, &format!(r"C:\Program Files\LLVM\bin\{tool}")));
        }
        win_path.push(r"C:\Program Files\LLVM\bin".to_string());
    }

    let mut user_reg = String::new();
    if let Some(autorun) = case.autorun {
        user_reg.push_str(&format!(
            "\n[Software\\\\Microsoft\\\\Command Processor] 1700000000\n\"AutoRun\"=\"{}\"\n",
            reg_string(autorun)
        ));
    }
    if let Some(tmp) = case.tmp {
        fs::create_dir_all(in_prefix(&prefix, tmp)).unwrap();
        let reg = prefix.join("user.reg");
        let text = fs::read_to_string(&reg).unwrap();
        let text = text.replace("\"TMP\"=\"C:\\\\users\\\\root\\\\Temp\"", &format!("\"TMP\"=\"{}\"", reg_string(tmp)));
        fs::write(&reg, text).unwrap();
    }
    if !user_reg.is_empty() {
        let reg = prefix.join("user.reg");
        let mut text = fs::read_to_string(&reg).unwrap();
        text.push_str(&user_reg);
        fs::write(&reg, text).unwrap();
    }

    let crate_dir = dir.join(case.crate_folder);
    std::os::unix::fs::symlink(&paths.root, &crate_dir).unwrap();
    let out_dir = dir.join(case.out_folder);
    fs::create_dir_all(&out_dir).unwrap();
    let bridge = dir.join("bridge");
    fs::create_dir_all(&bridge).unwrap();

    let arch = case.host.split('-').next().unwrap();
    let mut command = Command::new(WINE);
    command.arg(paths.out.join("build-script.exe"));
    command.env_clear().env("PATH", "/usr/bin:/bin").env("HOME", env::var_os("HOME").unwrap_or_default());
    command.env("WINEPREFIX", &prefix).env("WINEDEBUG", "-all").env("LANG", "C.UTF-8");
    // cmd.exe: the stand-in in system32 before Wine's builtin one.
    command.env("WINEDLLOVERRIDES", OVERRIDES);
    command.env("WELM_SIM_BRIDGE", windows_path(&bridge)).env("WELM_SIM_LOG", windows_path(&dir.join("tools.log")));
    // What cargo gives a build script.
    command.env("HOST", case.host).env("TARGET", case.host);
    command.env("OUT_DIR", windows_path(&out_dir)).env("CARGO_MANIFEST_DIR", windows_path(&crate_dir));
    command.env("NUM_JOBS", "2").env("OPT_LEVEL", "0").env("DEBUG", "true").env("PROFILE", "debug");
    command.env("RUSTC", "rustc").env("CARGO_PKG_NAME", "welm").env("CARGO_CFG_WINDOWS", "");
    command.env("CARGO_CFG_TARGET_OS", "windows").env("CARGO_CFG_TARGET_ENV", "msvc");
    command.env("CARGO_CFG_TARGET_FAMILY", "windows").env("CARGO_CFG_TARGET_VENDOR", "pc");
    command.env("CARGO_CFG_TARGET_ARCH", if arch == "i686" { "x86" } else { arch });
    command.env("CARGO_CFG_TARGET_POINTER_WIDTH", if arch == "i686" { "32" } else { "64" });
    command.env("CARGO_CFG_TARGET_FEATURE", if arch == "aarch64" { "neon" } else { "fxsr,sse,sse2" });
    if let Some(prompt) = &case.prompt {
        // What vcvarsall.bat set in the prompt cargo runs in.
        let root = format!(r"{VS}\{}", prompt.folder);
        let tools = format!(r"{root}\{TOOLS}");
        win_path.push(format!(r"{tools}\bin\Host{}\{}", prompt.host, prompt.target));
        command.env("INCLUDE", format!(r"{tools}\include"));
        command.env("LIB", format!(r"{tools}\lib\{}", prompt.target));
        command.env("LIBPATH", format!(r"{tools}\lib\{}", prompt.target));
        command.env("VCINSTALLDIR", format!(r"{root}\VC\"));
        command.env("VSCMD_ARG_HOST_ARCH", prompt.host).env("VSCMD_ARG_TGT_ARCH", prompt.target);
    }
    if !win_path.is_empty() {
        command.env("WINEPATH", win_path.join(";"));
    }
    for (key, value) in &case.vars {
        command.env(key, value);
    }
    command.stdin(Stdio::null());
    command
}

// --- Running it -------------------------------------------------------------

/// Serves the stand-ins' requests until the build script is done.
fn run(mut command: Command, dir: &Path) -> Result<(i32, String, String), String> {
    let bridge = dir.join("bridge");
    let (stdout, stderr) = (dir.join("script.stdout"), dir.join("script.stderr"));
    command.stdout(fs::File::create(&stdout).unwrap()).stderr(fs::File::create(&stderr).unwrap());
    let mut child = command.spawn().map_err(|e| format!("cannot run {WINE}: {e}"))?;
    let deadline = Instant::now() + Duration::from_secs(300);
    let status = loop {
        let mut served = false;
        for entry in fs::read_dir(&bridge).unwrap().flatten() {
            let path = entry.path();
            if path.extension().map_or(false, |e| e == "req") {
                serve(&path);
                served = true;
            }
        }
        if let Some(status) = child.try_wait().unwrap() {
            break status;
        }
        if Instant::now() > deadline {
            let _ = child.kill();
            stop_wine(dir);
            return Err("the build script ran for five minutes".to_string());
        }
        if !served {
            std::thread::sleep(Duration::from_millis(3));
        }
    };
    stop_wine(dir);
    let text = |path: &Path| String::from_utf8_lossy(&fs::read(path).unwrap_or_default()).into_owned();
    Ok((status.code().unwrap_or(-1), text(&stdout), text(&stderr)))
}

/// Ends every process of the case's prefix.
fn stop_wine(dir: &Path) {
    let mut wineserver = Command::new(WINESERVER);
    wineserver.arg("-k").env("WINEPREFIX", dir.join("prefix"));
    let _ = wineserver.stderr(Stdio::null()).status();
}

fn serve(request: &Path) {
    let text = fs::read_to_string(request).unwrap();
    let argv: Vec<&str> = text.split('\0').collect();
    let (out, err, code) = match Command::new(argv[0]).args(&argv[1..]).stdin(Stdio::null()).output() {
        Ok(out) => (out.stdout, out.stderr, out.status.code().unwrap_or(-1)),
        Err(e) => (Vec::new(), format!("bridge: cannot run {}: {e}\n", argv[0]).into_bytes(), 127),
    };
    fs::write(request.with_extension("out"), out).unwrap();
    fs::write(request.with_extension("err"), err).unwrap();
    let tmp = request.with_extension("status-tmp");
    fs::write(&tmp, code.to_string()).unwrap();
    fs::remove_file(request).unwrap();
    fs::rename(&tmp, request.with_extension("status")).unwrap();
}

fn check(case: &Case, paths: &Paths, dir: &Path) -> Result<(), String> {
    let (code, stdout, stderr) = run(set_up(case, paths, dir), dir)?;
    let log = fs::read_to_string(dir.join("tools.log")).unwrap_or_default();
    let shown = format!("status {code}\n--- stderr\n{stderr}--- stdout\n{stdout}--- tools\n{log}");
    match &case.expect {
        Expect::Fails(texts) => {
            if code != 1 || !stderr.starts_with("error: welm: ") || stdout.contains("cargo:rerun") {
                return Err(format!("expected the script to stop with its message:\n{shown}"));
            }
            for text in texts.iter() {
                if !stderr.contains(text) {
                    return Err(format!("the message lacks {text:?}:\n{shown}"));
                }
            }
        }
        Expect::Builds { machine, crt, log: wanted, absent } => {
            if code != 0 {
                return Err(format!("the build script failed:\n{shown}"));
            }
            for line in [
                "cargo:rustc-link-lib=static=welm_core",
                "cargo:rerun-if-env-changed=INCLUDE",
                "cargo:rerun-if-env-changed=LIB\n",
                "cargo:rerun-if-env-changed=VCINSTALLDIR",
            ] {
                if !stdout.contains(line) {
                    return Err(format!("stdout lacks {line:?}:\n{shown}"));
                }
            }
            for text in wanted.iter() {
                if !log.contains(text) {
                    return Err(format!("the tools' log lacks {text:?}:\n{shown}"));
                }
            }
            for text in absent.iter() {
                if log.contains(text) {
                    return Err(format!("the tools' log has {text:?}:\n{shown}"));
                }
            }
            check_archive(&dir.join(case.out_folder).join("welm_core.lib"), machine, crt)
                .map_err(|e| format!("{e}\n{shown}"))?;
            if case.autorun.is_some() {
                // The AutoRun does run in a cmd started without /d.
                let mut cmd = Command::new(WINE);
                cmd.args([r"C:\windows\system32\cmd.exe", "/c", "ver"]).env("WINEDEBUG", "-all");
                cmd.env("WINEPREFIX", dir.join("prefix")).env("WINEDLLOVERRIDES", OVERRIDES);
                cmd.env("WELM_SIM_LOG", windows_path(&dir.join("control.log")));
                let _ = cmd.stdout(Stdio::null()).stderr(Stdio::null()).status();
                let control = fs::read_to_string(dir.join("control.log")).unwrap_or_default();
                if !control.contains("AutoRun ran") {
                    return Err(format!("the AutoRun stand-in did not run in a plain cmd:\n{control}"));
                }
            }
        }
    }
    Ok(())
}

/// The archive's members: COFF objects for `machine`, one defining the
/// C entry point, asking for the C runtime `crt`.
fn check_archive(lib: &Path, machine: &str, crt: &str) -> Result<(), String> {
    let bytes = fs::read(lib).map_err(|e| format!("no archive {}: {e}", lib.display()))?;
    if !bytes.starts_with(b"!<arch>\n") {
        return Err(format!("{} is not an archive", lib.display()));
    }
    let headers = Command::new("llvm-readobj-14").arg("--file-headers").arg(lib).output().unwrap();
    let headers = String::from_utf8_lossy(&headers.stdout);
    let machines: Vec<&str> = headers.lines().filter_map(|l| l.trim().strip_prefix("Machine: ")).collect();
    if machines.is_empty() || machines.iter().any(|m| !m.starts_with(machine)) {
        return Err(format!("the objects are for {machines:?}, not {machine}"));
    }
    let symbols = Command::new("llvm-nm-14").arg("--defined-only").arg(lib).output().unwrap();
    if !String::from_utf8_lossy(&symbols.stdout).contains("welm_expand_with_arguments") {
        return Err("no object defines welm_expand_with_arguments".to_string());
    }
    let directive = format!("/DEFAULTLIB:{crt}");
    if !bytes.windows(directive.len()).any(|w| w == directive.as_bytes()) {
        return Err(format!("the objects do not ask for {directive}"));
    }
    Ok(())
}

fn main() {
    let args: Vec<String> = env::args().collect();
    let paths = Paths { root: PathBuf::from(&args[1]), out: PathBuf::from(&args[2]) };
    // Further arguments pick the cases whose names hold one of them.
    let mut cases = cases();
    if args.len() > 3 {
        cases.retain(|case| args[3..].iter().any(|part| case.name.contains(part.as_str())));
    }
    let queue = Mutex::new((0..cases.len()).collect::<VecDeque<usize>>());
    let results = Mutex::new(Vec::new());
    let workers = std::thread::available_parallelism().map_or(2, |n| n.get()).min(cases.len());
    std::thread::scope(|scope| {
        for _ in 0..workers {
            scope.spawn(|| loop {
                let next = queue.lock().unwrap().pop_front();
                let i = match next {
                    Some(i) => i,
                    None => break,
                };
                let case = &cases[i];
                let start = Instant::now();
                let result = check(case, &paths, &paths.out.join("cases").join(case.name));
                let seconds = start.elapsed().as_secs_f32();
                match &result {
                    Ok(()) => println!("ok: {} ({seconds:.1} s)", case.name),
                    Err(e) => println!("FAILED: {} ({seconds:.1} s)\n{e}", case.name),
                }
                results.lock().unwrap().push(result.is_ok());
            });
        }
    });
    let results = results.into_inner().unwrap();
    let passed = results.iter().filter(|ok| **ok).count();
    println!("msvc-host: {passed} passed, {} failed", results.len() - passed);
    if passed != results.len() {
        std::process::exit(1);
    }
}
