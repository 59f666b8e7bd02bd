//! The crate's documentation page: the README without what works only in a
//! checkout of the repository, written for `src/lib.rs` to include.

use std::fs;
use std::path::Path;

use super::{fail, write_file};

/// The lines between these (and they) are left out of the page.
const START: &str = "<!-- repository -->";
const END: &str = "<!-- /repository -->";

/// `readme` without its repository-only parts.
fn user_part(readme: &str) -> String {
    let mut page = String::with_capacity(readme.len());
    let mut inside = false;
    for line in readme.lines() {
        match line.trim() {
            START => inside = true,
            END => inside = false,
            _ if !inside => {
                page.push_str(line);
                page.push('\n');
            }
            _ => {}
        }
    }
    page
}

/// Writes `crate_docs.md` into `out_dir` from the crate's README.
pub fn write_crate_docs(manifest_dir: &Path, out_dir: &Path) {
    let readme = manifest_dir.join("README.md");
    let text = match fs::read_to_string(&readme) {
        Ok(text) => text,
        Err(e) => fail(&["cannot read ", &readme.to_string_lossy(), ": ", &e.to_string()]),
    };
    write_file(&out_dir.join("crate_docs.md"), &user_part(&text));
}

#[cfg(test)]
mod tests {
    use super::*;

    #[test]
    fn the_page_is_the_readme_without_the_repository_commands() {
        let readme = include_str!("../README.md");
        let page = user_part(readme);
        assert!(readme.contains("scripts/test-all"));
        assert!(!page.contains("scripts/test-all") && !page.contains(START), "{page}");
        assert!(page.starts_with("# welm\n") && page.contains("cargo run --example demo"));
        assert_eq!(user_part("a\n<!-- repository -->\nb\n<!-- /repository -->\nc\n"), "a\nc\n");
    }
}
