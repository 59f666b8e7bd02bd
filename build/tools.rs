//! The tools the script runs: their command lines as words, where a
//! program named without a directory is, how messages name a tool, and
//! starting one.

use std::ffi::{OsStr, OsString};
use std::path::Path;
use std::process::{Command, Output, Stdio};

use super::env::Setting;
use super::{fail, joined};

/// A command line as words: the whole value when it names a file (a
/// Windows path with spaces), else split at white space, where single or
/// double quotes keep spaces inside a word. Backslashes are kept as they are.
fn command_words(value: &str) -> Vec<String> {
    let value = value.trim();
    if Path::new(value).is_file() {
        return vec![value.to_string()];
    }
    split_command(value)
}

pub fn split_command(value: &str) -> Vec<String> {
    let mut words = Vec::new();
    let mut word = String::new();
    let mut in_word = false;
    let mut quote = None;
    for c in value.chars() {
        match quote {
            Some(q) if c == q => quote = None,
            Some(_) => word.push(c),
            None if c == '"' || c == '\'' => {
                quote = Some(c);
                in_word = true;
            }
            None if c.is_whitespace() => {
                if in_word {
                    words.push(std::mem::take(&mut word));
                    in_word = false;
                }
            }
            None => {
                word.push(c);
                in_word = true;
            }
        }
    }
    if in_word {
        words.push(word);
    }
    words
}

/// Where a setting came from, as messages say it: "from CXX", "the default".
pub fn origin(setting: &Setting) -> String {
    match &setting.var {
        Some(var) => joined(&["from ", var]),
        None => "the default".to_string(),
    }
}

/// A tool and where it came from, as messages name it:
/// "the archiver `ar` (the default)".
pub fn named(what: &str, tool: &Setting) -> String {
    joined(&[what, " `", &tool.value, "` (", &origin(tool), ")"])
}

/// A tool's command line as words; stops the build when there are none.
pub fn tool_words(what: &str, tool: &Setting) -> Vec<String> {
    let words = command_words(&tool.value);
    if words.is_empty() {
        fail(&[&named(what, tool), " is an empty command line"]);
    }
    words
}

/// The words with their program as the file it names on the tools' PATH.
pub fn resolved(mut words: Vec<String>, vars: &[(String, String)]) -> Vec<String> {
    if let Some(program) = on_tool_path(&words[0], vars) {
        words[0] = program;
    }
    words
}

/// `name` in one of the directories of a PATH value.
pub fn find_in_path(name: &str, path: &OsStr) -> Option<std::path::PathBuf> {
    for dir in std::env::split_paths(path) {
        let found = dir.join(name);
        if found.is_file() {
            return Some(found);
        }
    }
    None
}

/// `program` in one of the directories of a PATH value, also as
/// `program.exe`.
fn find_program(program: &str, path: &OsStr) -> Option<std::path::PathBuf> {
    match find_in_path(program, path) {
        Some(found) => Some(found),
        None => find_in_path(&joined(&[program, ".exe"]), path),
    }
}

/// The PATH among the tools' variables.
pub fn tool_path(vars: &[(String, String)]) -> Option<&str> {
    for (name, value) in vars {
        // Windows spells it `Path`; its variables' names are case blind.
        if let [b'P' | b'p', b'A' | b'a', b'T' | b't', b'H' | b'h'] = name.as_bytes() {
            return Some(value);
        }
    }
    None
}

/// A program named without a directory, as the file it names on the
/// tools' own PATH (Visual Studio's) when they have one: the search for a
/// program to start goes through the script's PATH, not the child's.
fn on_tool_path(program: &str, vars: &[(String, String)]) -> Option<String> {
    for byte in program.bytes() {
        if byte == b'/' || byte == b'\\' {
            return None;
        }
    }
    let found = find_program(program, OsStr::new(tool_path(vars)?))?;
    Some(found.to_string_lossy().into_owned())
}

/// `name` in the directory of `program` (found on the tools' PATH, else on
/// `path`, the script's, when named without one), when it is there.
pub fn beside(program: &str, vars: &[(String, String)], path: &OsStr, name: &str) -> Option<String> {
    let mut found = match Path::new(program).parent() {
        Some(dir) if !dir.as_os_str().is_empty() => Path::new(program).to_path_buf(),
        _ => match tool_path(vars) {
            Some(tools) => find_program(program, OsStr::new(tools))?,
            None => find_program(program, path)?,
        },
    };
    found.set_file_name(name);
    if found.is_file() {
        Some(found.to_string_lossy().into_owned())
    } else {
        None
    }
}

/// A command for `program` with `args` and the tools' variables, reading
/// nothing from stdin.
pub fn command(program: &str, args: &[OsString], tool_env: &[(String, String)]) -> Command {
    let mut command = Command::new(program);
    command.args(args).stdin(Stdio::null());
    for (key, value) in tool_env {
        command.env(key, value);
    }
    command
}

/// What a finished program printed, stdout then stderr.
pub fn printed(out: &Output) -> String {
    let mut text = String::from_utf8_lossy(&out.stdout).into_owned();
    text.push_str(&String::from_utf8_lossy(&out.stderr));
    text
}

/// The words as arguments.
pub fn push_all(args: &mut Vec<OsString>, words: &[String]) {
    for word in words {
        args.push(OsString::from(word));
    }
}

#[cfg(test)]
mod tests {
    use super::super::words;
    use super::*;

    #[test]
    fn command_lines_split_into_words() {
        let cases: &[(&str, &[&str])] = &[
            ("c++", &["c++"]),
            ("ccache c++", &["ccache", "c++"]),
            ("  c++ \t -O2  ", &["c++", "-O2"]),
            ("c++ '-DNAME=a b' \"-I/x y\"", &["c++", "-DNAME=a b", "-I/x y"]),
            ("c++ -DA=\"q\"x", &["c++", "-DA=qx"]),
            ("c++ ''", &["c++", ""]),
            (r#""C:\Program Files\VS\cl.exe" /nologo"#, &[r"C:\Program Files\VS\cl.exe", "/nologo"]),
            (r"C:\tools\cl.exe", &[r"C:\tools\cl.exe"]),
            ("", &[]),
            ("   ", &[]),
        ];
        for (line, expected) in cases {
            assert_eq!(split_command(line), words(expected), "{line:?}");
        }
    }

    #[test]
    fn a_value_that_names_a_file_is_one_word() {
        let dir = std::env::temp_dir().join(format!("welm-build-script-{}", std::process::id()));
        std::fs::create_dir_all(&dir).unwrap();
        let tool = dir.join("my compiler");
        std::fs::write(&tool, "").unwrap();
        let value = tool.display().to_string();
        assert_eq!(command_words(&format!(" {value} ")), vec![value.clone()]);
        assert_eq!(command_words(&format!("{value} -O2")).len(), 3, "not a file: split at spaces");
        let _ = std::fs::remove_dir_all(&dir);
    }

    #[test]
    fn programs_are_found_on_the_tools_path_and_beside_each_other() {
        let dir = std::env::temp_dir().join(format!("welm-build-tools-{}", std::process::id()));
        let bin = dir.join("VS bin");
        std::fs::create_dir_all(&bin).unwrap();
        for name in ["cl.exe", "lib.exe"] {
            std::fs::write(bin.join(name), "").unwrap();
        }
        let shown = |path: std::path::PathBuf| Some(path.to_string_lossy().into_owned());
        let vars = [("Path".to_string(), bin.to_string_lossy().into_owned())];
        let empty = OsStr::new("");
        assert_eq!(on_tool_path("cl", &vars), shown(bin.join("cl.exe")));
        assert_eq!(on_tool_path("cl.exe", &[]), None, "no PATH of the tools: the script's own finds it");
        assert_eq!(on_tool_path("./cl.exe", &vars), None, "a program with a directory stays as written");
        assert_eq!(beside("cl", &vars, empty, "lib.exe"), shown(bin.join("lib.exe")));
        let cl = bin.join("cl.exe").to_string_lossy().into_owned();
        assert_eq!(beside(&cl, &[], empty, "lib.exe"), shown(bin.join("lib.exe")));
        assert_eq!(beside(&cl, &[], empty, "llvm-lib.exe"), None);
        assert_eq!(beside("cl", &[], bin.as_os_str(), "lib.exe"), shown(bin.join("lib.exe")), "the script's PATH");
        let _ = std::fs::remove_dir_all(&dir);
    }
}
