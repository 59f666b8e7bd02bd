//! Running the compilers in parallel, never more at once than the job
//! tokens held from cargo's jobserver.

use std::ffi::OsString;
use std::fs::{self, File};
use std::io::{Read, Write};
use std::path::PathBuf;
use std::process::Child;

use super::env::number;
use super::joined;
use super::tools::{command, split_command};

pub struct Compile {
    pub unit: PathBuf,
    pub log: PathBuf,
    pub args: Vec<OsString>,
}

#[cfg_attr(test, derive(PartialEq, Debug))]
pub enum JobserverAuth {
    Fds(usize, usize),
    Fifo(String),
}

/// The jobserver that `CARGO_MAKEFLAGS` names (the last one wins, as in make).
pub fn jobserver_auth(makeflags: &str) -> Option<JobserverAuth> {
    let mut value = None;
    let words = split_command(makeflags);
    for word in &words {
        if let Some(v) = word.strip_prefix("--jobserver-auth=") {
            value = Some(v);
        } else if let Some(v) = word.strip_prefix("--jobserver-fds=") {
            value = Some(v);
        }
    }
    let value = value?;
    if let Some(path) = value.strip_prefix("fifo:") {
        return Some(JobserverAuth::Fifo(path.to_string()));
    }
    let (read, write) = value.split_once(',')?;
    Some(JobserverAuth::Fds(number(read)?, number(write)?))
}

/// The jobserver's read and write ends, the read end non-blocking, so the
/// script can wait for tokens and for its compilers in one loop. A pipe's
/// inherited descriptors are opened again through /proc (a description of
/// our own: cargo's stays blocking); elsewhere only a fifo can be opened.
#[cfg(unix)]
pub fn open_jobserver(auth: &JobserverAuth) -> Option<(File, File)> {
    use std::os::unix::fs::{FileTypeExt, OpenOptionsExt};
    let nonblock = o_nonblock()?;
    let (read_path, write_path) = match auth {
        JobserverAuth::Fifo(path) => (PathBuf::from(path), PathBuf::from(path)),
        JobserverAuth::Fds(r, w) if cfg!(any(target_os = "linux", target_os = "android")) => (
            PathBuf::from(joined(&["/proc/self/fd/", &r.to_string()])),
            PathBuf::from(joined(&["/proc/self/fd/", &w.to_string()])),
        ),
        JobserverAuth::Fds(..) => return None,
    };
    let read = fs::OpenOptions::new().read(true).custom_flags(nonblock).open(read_path).ok()?;
    if !read.metadata().ok()?.file_type().is_fifo() {
        return None;
    }
    let write = fs::OpenOptions::new().write(true).custom_flags(nonblock).open(write_path).ok()?;
    Some((read, write))
}

#[cfg(not(unix))]
pub fn open_jobserver(_auth: &JobserverAuth) -> Option<(File, File)> {
    None
}

#[cfg(unix)]
fn o_nonblock() -> Option<i32> {
    if cfg!(any(target_os = "linux", target_os = "android")) {
        if cfg!(any(target_arch = "mips", target_arch = "mips64")) {
            Some(0x80)
        } else if cfg!(any(target_arch = "sparc", target_arch = "sparc64")) {
            Some(0x4000)
        } else {
            Some(0o4000)
        }
    } else if cfg!(any(
        target_os = "macos",
        target_os = "ios",
        target_os = "freebsd",
        target_os = "openbsd",
        target_os = "netbsd",
        target_os = "dragonfly"
    )) {
        Some(4)
    } else if cfg!(any(target_os = "illumos", target_os = "solaris")) {
        Some(0x80)
    } else {
        None
    }
}

/// Up to `most` job tokens that the jobserver has free now, without
/// waiting for any.
pub fn take_tokens(jobserver: &mut Option<(File, File)>, most: usize) -> Vec<u8> {
    let mut tokens = Vec::new();
    if let Some((read, _)) = jobserver {
        let mut byte = [0u8];
        while tokens.len() < most && matches!(read.read(&mut byte), Ok(1)) {
            tokens.push(byte[0]);
        }
    }
    tokens
}

/// Runs the compiles, as many at once as job tokens are held: the one every
/// build script holds, the `tokens` taken before, plus one byte read from
/// the jobserver per extra compiler, each written back as soon as it is not
/// needed. Without a jobserver, one at a time. Returns the first compile
/// that failed.
pub fn run_compilers<'a>(
    program: &str,
    tool_env: &[(String, String)],
    compiles: &'a [Compile],
    mut jobserver: Option<(File, File)>,
    mut tokens: Vec<u8>,
) -> Result<(), &'a Compile> {
    let mut running: Vec<(&Compile, Child)> = Vec::new();
    let mut next = 0;
    let mut failed = None;
    loop {
        let mut i = 0;
        while i < running.len() {
            match running[i].1.try_wait() {
                Ok(None) => i += 1,
                done => {
                    let (compile, _) = running.swap_remove(i);
                    if !matches!(done, Ok(Some(status)) if status.success()) && failed.is_none() {
                        failed = Some(compile);
                    }
                }
            }
        }
        if failed.is_some() {
            next = compiles.len();
            for (_, child) in &mut running {
                let _ = child.kill();
                let _ = child.wait();
            }
            running.clear();
        }
        let wanted = running.len() + compiles.len() - next;
        while tokens.len() + 1 > wanted.max(1) {
            let byte = tokens.pop().unwrap();
            if let Some((_, write)) = &mut jobserver {
                let _ = write.write(&[byte]);
            }
        }
        if wanted == 0 {
            break;
        }
        let mut started = false;
        while next < compiles.len() {
            if running.len() > tokens.len() {
                let mut byte = [0u8];
                let got = match &mut jobserver {
                    Some((read, _)) => read.read(&mut byte),
                    None => Ok(0),
                };
                if !matches!(got, Ok(1)) {
                    break;
                }
                tokens.push(byte[0]);
            }
            let compile = &compiles[next];
            next += 1;
            started = true;
            match spawn_compile(program, tool_env, compile) {
                Ok(child) => running.push((compile, child)),
                Err(e) => {
                    let message = joined(&["cannot run `", program, "`: ", &e.to_string(), "\n"]);
                    let _ = fs::write(compile.log.as_path(), message.as_bytes());
                    failed = Some(compile);
                    break;
                }
            }
        }
        if !started {
            std::thread::sleep(std::time::Duration::from_millis(5));
        }
    }
    match failed {
        Some(compile) => Err(compile),
        None => Ok(()),
    }
}

/// One compiler; what it prints goes to its log file (cl.exe writes its
/// errors to stdout), read only when it fails.
fn spawn_compile(program: &str, tool_env: &[(String, String)], compile: &Compile) -> std::io::Result<Child> {
    let log = File::create(&compile.log)?;
    command(program, &compile.args, tool_env).stdout(log.try_clone()?).stderr(log).spawn()
}

#[cfg(test)]
mod tests {
    use super::*;

    #[test]
    fn cargo_makeflags_name_the_jobserver() {
        let cases: &[(&str, Option<JobserverAuth>)] = &[
            ("-j --jobserver-fds=6,7 --jobserver-auth=6,7", Some(JobserverAuth::Fds(6, 7))),
            ("--jobserver-fds=3,4", Some(JobserverAuth::Fds(3, 4))),
            ("-j4 --jobserver-auth=fifo:/tmp/GMfifo123", Some(JobserverAuth::Fifo("/tmp/GMfifo123".into()))),
            ("--jobserver-auth=3,4 --jobserver-auth=fifo:/tmp/f", Some(JobserverAuth::Fifo("/tmp/f".into()))),
            // A Windows semaphore's name, and no jobserver at all.
            ("-j --jobserver-auth=cargo-jobserver-1234", None),
            ("-j4", None),
            ("", None),
        ];
        for (flags, expected) in cases {
            assert_eq!(&jobserver_auth(flags), expected, "{flags:?}");
        }
    }

    /// A fifo jobserver with one free token: two compilers at most at once (the
    /// script's own token and the one it reads), every token back afterwards,
    /// also when a compile fails.
    #[cfg(target_os = "linux")]
    #[test]
    fn compiles_take_and_return_jobserver_tokens() {
        use std::io::{Read, Write};
        let dir = std::env::temp_dir().join(format!("welm-jobserver-{}", std::process::id()));
        let _ = std::fs::remove_dir_all(&dir);
        std::fs::create_dir_all(&dir).unwrap();
        let fifo = dir.join("fifo");
        assert!(std::process::Command::new("mkfifo").arg(&fifo).status().unwrap().success());
        // Holding the fifo open keeps its bytes.
        let mut keeper = std::fs::OpenOptions::new().read(true).write(true).open(&fifo).unwrap();
        keeper.write_all(b"+").unwrap();
        let log = dir.join("log");
        let compile = |i: usize, status: u8| Compile {
            unit: dir.join(format!("unit{i}")),
            log: dir.join(format!("unit{i}.log")),
            args: vec![
                "-c".into(),
                format!("echo + >> '{0}'; sleep 0.1; echo - >> '{0}'; exit {status}", log.display()).into(),
            ],
        };
        let auth = JobserverAuth::Fifo(fifo.display().to_string());
        for failing in [None, Some(1)] {
            let _ = std::fs::remove_file(&log);
            let compiles: Vec<Compile> = (0..5).map(|i| compile(i, if Some(i) == failing { 1 } else { 0 })).collect();
            let result = run_compilers("sh", &[], &compiles, open_jobserver(&auth), Vec::new());
            match failing {
                None => assert!(result.is_ok()),
                Some(i) => assert_eq!(result.err().map(|c| c.unit.clone()), Some(compiles[i].unit.clone())),
            }
            let text = std::fs::read_to_string(&log).unwrap();
            let (mut now, mut peak) = (0i32, 0i32);
            for line in text.lines() {
                now = if line == "+" { now + 1 } else { now - 1 };
                peak = peak.max(now);
            }
            assert_eq!(peak, 2, "{failing:?}: {text}");
            let (mut read, _) = open_jobserver(&auth).unwrap();
            let mut buffer = [0u8; 8];
            assert_eq!(read.read(&mut buffer).unwrap(), 1, "{failing:?}: the token is back in the jobserver");
            keeper.write_all(&buffer[..1]).unwrap();
        }
        drop(keeper);
        let _ = std::fs::remove_dir_all(&dir);
    }

    /// Tokens taken before the compiles start, as the units are sized: no
    /// more than asked for and no wait when fewer are free; the compiles
    /// run on them and on what they read later, and every token is back at
    /// the end.
    #[cfg(target_os = "linux")]
    #[test]
    fn tokens_taken_up_front_are_used_and_given_back() {
        use std::io::{Read, Write};
        let dir = std::env::temp_dir().join(format!("welm-jobserver-taken-{}", std::process::id()));
        let _ = std::fs::remove_dir_all(&dir);
        std::fs::create_dir_all(&dir).unwrap();
        let fifo = dir.join("fifo");
        assert!(std::process::Command::new("mkfifo").arg(&fifo).status().unwrap().success());
        let mut keeper = std::fs::OpenOptions::new().read(true).write(true).open(&fifo).unwrap();
        let auth = JobserverAuth::Fifo(fifo.display().to_string());

        keeper.write_all(b"abc").unwrap();
        let mut jobserver = open_jobserver(&auth);
        assert_eq!(take_tokens(&mut jobserver, 2), b"ab");
        assert_eq!(take_tokens(&mut jobserver, 5), b"c", "only what is free, without waiting");
        assert_eq!(take_tokens(&mut jobserver, 5), b"");
        assert_eq!(take_tokens(&mut None, 5), b"", "no jobserver, no tokens");
        keeper.write_all(b"abc").unwrap();

        let log = dir.join("log");
        let compiles: Vec<Compile> = (0..6)
            .map(|i| Compile {
                unit: dir.join(format!("unit{i}")),
                log: dir.join(format!("unit{i}.log")),
                args: vec!["-c".into(), format!("echo + >> '{0}'; sleep 0.1; echo - >> '{0}'", log.display()).into()],
            })
            .collect();
        let mut jobserver = open_jobserver(&auth);
        let taken = take_tokens(&mut jobserver, 2);
        assert!(run_compilers("sh", &[], &compiles, jobserver, taken).is_ok());
        let text = std::fs::read_to_string(&log).unwrap();
        let (mut now, mut peak) = (0i32, 0i32);
        for line in text.lines() {
            now = if line == "+" { now + 1 } else { now - 1 };
            peak = peak.max(now);
        }
        assert_eq!(peak, 4, "the script's own token, two taken up front and one read later: {text}");
        let (mut read, _) = open_jobserver(&auth).unwrap();
        let mut buffer = [0u8; 8];
        let mut back = read.read(&mut buffer).unwrap();
        back += read.read(&mut buffer[back..]).unwrap_or(0);
        assert_eq!(back, 3, "every token is back in the jobserver");
        drop(keeper);
        let _ = std::fs::remove_dir_all(&dir);
    }
}
