//! Reading the environment: the variables C/C++ build helpers read, in
//! their order, and their values as command lines; the texts messages are
//! made of.

use std::env;
use std::path::Path;
use std::process::Command;

use super::fail;

/// A tool or value from the environment: its text and the variable it came
/// from (None: the platform default).
pub struct Setting {
    pub value: String,
    pub var: Option<String>,
}

/// The variables that set `var` for a build on `host`, in the order they
/// are tried.
fn variable_names(var: &str, host: &str) -> [String; 4] {
    [format!("{var}_{host}"), format!("{var}_{}", underscored(host)), format!("HOST_{var}"), var.to_string()]
}

/// The first of `variable_names` that is set (an empty value counts);
/// asks cargo to run the script again when any of them changes.
pub fn lookup(var: &str, host: &str, rerun: &mut String) -> Option<Setting> {
    let mut found = None;
    for name in variable_names(var, host) {
        rerun.push_str(&format!("cargo:rerun-if-env-changed={name}\n"));
        if found.is_none() {
            if let Some(value) = env::var_os(&name) {
                found = Some(Setting { value: value.to_string_lossy().into_owned(), var: Some(name) });
            }
        }
    }
    found
}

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

pub fn origin(setting: &Setting) -> String {
    match &setting.var {
        Some(var) => format!("from {var}"),
        None => "the default".to_string(),
    }
}

/// A tool and where it came from, as messages name it:
/// "the archiver `ar` (the default)".
pub fn named(what: &str, tool: &Setting) -> String {
    format!("{what} `{}` ({})", tool.value, origin(tool))
}

/// A tool's command line as words; stops the build when there are none.
pub fn tool_words(what: &str, tool: &Setting) -> Vec<String> {
    let words = command_words(&tool.value);
    if words.is_empty() {
        fail(&format!("{} is an empty command line", named(what, tool)));
    }
    words
}

/// What a finished program printed, stdout then stderr.
pub fn printed(out: &std::process::Output) -> String {
    let mut text = String::from_utf8_lossy(&out.stdout).into_owned();
    text.push_str(&String::from_utf8_lossy(&out.stderr));
    text
}

/// A triple as a variable name takes it: `x86_64_unknown_linux_gnu`.
pub fn underscored(host: &str) -> String {
    swap_char(host, '-', '_')
}

/// `text` with every `from` turned into `to` (a loop: `str::replace`
/// costs this script's compile time more than its run time).
pub fn swap_char(text: &str, from: char, to: char) -> String {
    let mut out = String::with_capacity(text.len());
    for c in text.chars() {
        out.push(if c == from { to } else { c });
    }
    out
}

/// The part of `text` after the last `a` or `b` (all of it when neither
/// occurs).
pub fn after_last(text: &str, a: u8, b: u8) -> &str {
    let bytes = text.as_bytes();
    let mut start = bytes.len();
    while start > 0 && bytes[start - 1] != a && bytes[start - 1] != b {
        start -= 1;
    }
    &text[start..]
}

/// Whether `needle` occurs in `haystack` (a plain loop: `str::contains`
/// costs this script's compile time more than its run time).
pub fn has(haystack: &str, needle: &str) -> bool {
    let (hay, needle) = (haystack.as_bytes(), needle.as_bytes());
    let mut at = 0;
    while at + needle.len() <= hay.len() {
        if &hay[at..at + needle.len()] == needle {
            return true;
        }
        at += 1;
    }
    false
}

/// `name` in one of the directories of a PATH value.
pub fn find_in_path(name: &str, path: &std::ffi::OsStr) -> Option<std::path::PathBuf> {
    env::split_paths(path).map(|dir| dir.join(name)).find(|p| p.is_file())
}

/// The PATH among the tools' variables.
pub fn tool_path(vars: &[(String, String)]) -> Option<&str> {
    vars.iter().find(|(name, _)| name.eq_ignore_ascii_case("PATH")).map(|(_, value)| value.as_str())
}

/// A program named without a directory, as the file it names on the
/// tools' own PATH (Visual Studio's) when they have one: the search for a
/// program to start goes through the script's PATH, not the child's.
pub fn on_tool_path(program: &str, vars: &[(String, String)]) -> Option<String> {
    if program.contains(['/', '\\']) {
        return None;
    }
    let path = std::ffi::OsString::from(tool_path(vars)?);
    let found = find_in_path(program, &path).or_else(|| find_in_path(&format!("{program}.exe"), &path))?;
    Some(found.display().to_string())
}

/// `name` in the directory of `program` (found on the tools' PATH, else on
/// the script's, when named without one), when it is there.
pub fn beside(program: &str, vars: &[(String, String)], name: &str) -> Option<String> {
    let mut dir = Path::new(program).parent().filter(|dir| !dir.as_os_str().is_empty()).map(Path::to_path_buf);
    if dir.is_none() {
        let path = match tool_path(vars) {
            Some(path) => std::ffi::OsString::from(path),
            None => env::var_os("PATH").unwrap_or_default(),
        };
        let found = find_in_path(program, &path).or_else(|| find_in_path(&format!("{program}.exe"), &path))?;
        dir = found.parent().map(Path::to_path_buf);
    }
    let found = dir?.join(name);
    if found.is_file() {
        Some(found.display().to_string())
    } else {
        None
    }
}

pub fn set_env(command: &mut Command, vars: &[(String, String)]) {
    for (key, value) in vars {
        command.env(key, value);
    }
}

#[cfg(test)]
mod tests {
    use super::super::words;
    use super::*;

    #[test]
    fn variables_are_tried_from_the_host_triple_to_the_plain_name() {
        assert_eq!(
            variable_names("CXX", "x86_64-unknown-linux-gnu"),
            ["CXX_x86_64-unknown-linux-gnu", "CXX_x86_64_unknown_linux_gnu", "HOST_CXX", "CXX"]
        );
    }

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
}
