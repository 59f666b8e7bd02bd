//! The differences from a plain item that the README documents, one entry
//! each: the program with the attribute, the program without it, and how
//! they must differ. Each is judged like a generated pair; an entry whose
//! programs agree fails with a message saying that the difference is gone
//! (so that a fix shows up, and the README and this list are updated with
//! it), and one that differs in another way fails with what it became.
//! The generator leaves these constructs out of its pairs.

use crate::judge::{self, Ctx, Finding};
use crate::render::{Program, Source};
use crate::toolchain::Toolchain;
use std::sync::atomic::AtomicUsize;

enum Expect {
    /// Only the program with the attribute fails, with this text among its
    /// diagnostics (an error code or message).
    MacroRejects(&'static str),
    /// Only the program without the attribute fails.
    MacroAccepts,
    /// The same outcome, but one program has a lint the other has not: this
    /// text is in the signature ("only the macro says …" when the attribute
    /// adds it, "only the reference says …" when it takes it away).
    Lint(&'static str),
    /// Both build; exit or output differ.
    Run,
}

struct Entry {
    name: &'static str,
    /// What the README says.
    readme: &'static str,
    /// The oldest compiler the programs build with.
    since: (u32, u32),
    with: &'static str,
    without: &'static str,
    expect: Expect,
}

const ENTRIES: &[Entry] = &[
    Entry {
        name: "return in a static's initializer",
        readme: "the initializer is the body of a closure that returns the static's type: `return` in it returns early from that closure, where a plain static refuses it",
        since: (1, 63),
        with: "use welm::welm;\n#[welm]\nstatic X: u32 = return 5;\nfn main() { println!(\"{}\", *X); }\n",
        without: "static X: u32 = return 5;\nfn main() { println!(\"{}\", X); }\n",
        expect: Expect::MacroAccepts,
    },
    Entry {
        name: "`?` in a static's initializer",
        readme: "`?` in the initializer returns early from that closure, where a plain static refuses it",
        since: (1, 63),
        with: "use welm::welm;\n#[welm]\nstatic X: Option<u32> = Some(\"7\".parse::<u32>().ok()? + 1);\nfn main() { println!(\"{:?}\", *X); }\n",
        without: "static X: Option<u32> = Some(\"7\".parse::<u32>().ok()? + 1);\nfn main() { println!(\"{:?}\", X); }\n",
        expect: Expect::MacroAccepts,
    },
    Entry {
        name: "a borrowed temporary",
        readme: "`static S: &String = &String::new();` compiles as a plain static, but with `#[welm]` it stops with E0515 `cannot return reference to temporary value`",
        since: (1, 63),
        with: "use welm::welm;\n#[welm]\nstatic S: &String = &String::new();\nfn main() { println!(\"{}\", S.len()); }\n",
        without: "static S: &String = &String::new();\nfn main() { println!(\"{}\", S.len()); }\n",
        expect: Expect::MacroRejects("E0515"),
    },
    Entry {
        name: "an item of the wrapper type's name",
        readme: "the wrapper type takes the name `NAME___rust_welm___static` in the static's module: the module may not define another item of that name",
        since: (1, 63),
        with: "use welm::welm;\n#[allow(dead_code, non_camel_case_types)]\nstruct X___rust_welm___static {}\n#[welm]\nstatic X: u32 = 5;\nfn main() { println!(\"{}\", *X); }\n",
        without: "#[allow(dead_code, non_camel_case_types)]\nstruct X___rust_welm___static {}\nstatic X: u32 = 5;\nfn main() { println!(\"{}\", X); }\n",
        expect: Expect::MacroRejects("E0428"),
    },
    Entry {
        name: "a constant of a derived name in the static's type",
        readme: "a constant of one of those names used in the type (`[u8; NAME___rust_welm___state]`) would mean the expansion's item",
        since: (1, 63),
        with: "use welm::welm;\n#[allow(non_upper_case_globals)]\nconst X___rust_welm___state: usize = 2;\n#[welm]\nstatic X: [u8; X___rust_welm___state] = [1, 2];\nfn main() { println!(\"{:?}\", *X); }\n",
        without: "#[allow(non_upper_case_globals)]\nconst X___rust_welm___state: usize = 2;\nstatic X: [u8; X___rust_welm___state] = [1, 2];\nfn main() { println!(\"{:?}\", X); }\n",
        expect: Expect::MacroRejects(""),
    },
    Entry {
        name: "operators do not dereference",
        readme: "operators and formatting do not dereference by themselves, so write `*CONFIG == x`",
        since: (1, 63),
        with: "use welm::welm;\n#[welm]\nstatic X: u32 = 5;\nfn main() { println!(\"{}\", X == 5); }\n",
        without: "static X: u32 = 5;\nfn main() { println!(\"{}\", X == 5); }\n",
        expect: Expect::MacroRejects("E0369"),
    },
    Entry {
        name: "braces around the whole initializer",
        readme: "redundant braces or parentheses around the whole initializer are not linted (a plain static's `unused_braces` and `unused_parens`)",
        since: (1, 63),
        with: "use welm::welm;\n#[welm]\nstatic X: u32 = { 5 };\nfn main() { println!(\"{}\", *X); }\n",
        without: "static X: u32 = { 5 };\nfn main() { println!(\"{}\", X); }\n",
        expect: Expect::Lint("only the reference says error: unnecessary braces"),
    },
    Entry {
        name: "parentheses around the whole initializer",
        readme: "redundant braces or parentheses around the whole initializer are not linted (a plain static's `unused_braces` and `unused_parens`)",
        since: (1, 63),
        with: "use welm::welm;\n#[welm]\nstatic X: u32 = (5);\nfn main() { println!(\"{}\", *X); }\n",
        without: "static X: u32 = (5);\nfn main() { println!(\"{}\", X); }\n",
        expect: Expect::Lint("only the reference says error: unnecessary parentheses"),
    },
    Entry {
        name: "`expect` beside a `forbid` of the same lint",
        readme: "`expect` is copied as `allow` onto the expansion's items that repeat the type, so an `expect` of a lint that is also `forbid`den there is refused (E0453)",
        since: (1, 81),
        with: "use welm::welm;\n#[welm]\n#[forbid(unused_variables)]\n#[expect(unused)]\nstatic X: u32 = 5;\nfn main() { println!(\"{}\", *X); }\n",
        without: "#[forbid(unused_variables)]\n#[expect(unused)]\nstatic X: u32 = 5;\nfn main() { println!(\"{}\", X); }\n",
        expect: Expect::MacroRejects("E0453"),
    },
    Entry {
        name: "`*STATIC` is the value",
        readme: "read the value through the static's own name: `*CONFIG` is the value, the static's type is a wrapper that dereferences to it",
        since: (1, 63),
        with: "use welm::welm;\n#[welm]\nstatic X: &u32 = &5;\nfn main() { let v: u32 = *X; println!(\"{}\", v); }\n",
        without: "static X: &u32 = &5;\nfn main() { let v: u32 = *X; println!(\"{}\", v); }\n",
        expect: Expect::MacroRejects("E0308"),
    },
    Entry {
        name: "the static is not the value",
        readme: "the static's type becomes a wrapper that dereferences to the value",
        since: (1, 63),
        with: "use welm::welm;\n#[welm]\nstatic X: u32 = 5;\nfn main() { let v: u32 = X; println!(\"{}\", v); }\n",
        without: "static X: u32 = 5;\nfn main() { let v: u32 = X; println!(\"{}\", v); }\n",
        expect: Expect::MacroRejects("E0308"),
    },
    Entry {
        name: "the static is the wrapper, not the value",
        readme: "the static's type becomes a wrapper, `CONFIG___rust_welm___static<T>`, that dereferences to the value of type `T`",
        since: (1, 63),
        with: "use welm::welm;\n#[welm]\nstatic X: [u8; 3] = [1, 2, 3];\nfn main() { println!(\"{} {:?}\", std::mem::size_of_val(&X) == std::mem::size_of::<fn()>(), *X); }\n",
        without: "static X: [u8; 3] = [1, 2, 3];\nfn main() { println!(\"{} {:?}\", std::mem::size_of_val(&X) == std::mem::size_of::<fn()>(), X); }\n",
        expect: Expect::Run,
    },
    Entry {
        name: "a lifetime hidden in a path",
        readme: "a lifetime hidden in a path has to be written: `Cow<'static, str>`, not `Cow<str>`",
        since: (1, 63),
        with: "use std::borrow::Cow;\nuse welm::welm;\n#[welm]\nstatic C: Cow<str> = Cow::Borrowed(\"a\");\nfn main() { println!(\"{}\", *C); }\n",
        without: "use std::borrow::Cow;\nstatic C: Cow<str> = Cow::Borrowed(\"a\");\nfn main() { println!(\"{}\", C); }\n",
        expect: Expect::MacroRejects(""),
    },
    Entry {
        name: "computed at load time",
        readme: "the initializer is evaluated exactly once at load time (for an executable: before `main`), not at the first read",
        since: (1, 80),
        with: "use welm::welm;\n#[welm]\nstatic X: u32 = { println!(\"init\"); 1 };\nfn main() { println!(\"main\"); println!(\"{}\", *X); }\n",
        without: "static X: std::sync::LazyLock<u32> = std::sync::LazyLock::new(|| { println!(\"init\"); 1 });\nfn main() { println!(\"main\"); println!(\"{}\", *X); }\n",
        expect: Expect::Run,
    },
    Entry {
        name: "a panicking initializer aborts",
        readme: "a panic in an initializer at load time aborts, as any panic in a constructor",
        since: (1, 80),
        with: "use welm::welm;\n#[welm]\nstatic X: u32 = if std::env::args().count() < 100 { panic!(\"no value\") } else { 1 };\nfn main() { println!(\"{}\", *X); }\n",
        without: "static X: std::sync::LazyLock<u32> = std::sync::LazyLock::new(|| if std::env::args().count() < 100 { panic!(\"no value\") } else { 1 });\nfn main() { println!(\"{}\", *X); }\n",
        expect: Expect::Run,
    },
    Entry {
        name: "`static mut`",
        readme: "`static mut` is refused (`#[welm]-annotated static objects must not be mutable`)",
        since: (1, 63),
        with: "use welm::welm;\n#[welm]\nstatic mut X: u32 = 1;\nfn main() { let v = unsafe { X }; println!(\"{}\", v); }\n",
        without: "static mut X: u32 = 1;\nfn main() { let v = unsafe { X }; println!(\"{}\", v); }\n",
        expect: Expect::MacroRejects("#[welm]-annotated static objects must not be mutable"),
    },
    Entry {
        name: "`#[no_mangle]` on a static",
        readme: "`#[no_mangle]` is refused (`#[welm]-annotated static objects do not support #[no_mangle]`)",
        since: (1, 63),
        with: "use welm::welm;\n#[welm]\n#[no_mangle]\nstatic ORACLE_DOC_X: u32 = 1;\nfn main() { println!(\"{}\", *ORACLE_DOC_X); }\n",
        without: "#[no_mangle]\nstatic ORACLE_DOC_X: u32 = 1;\nfn main() { println!(\"{}\", ORACLE_DOC_X); }\n",
        expect: Expect::MacroRejects("#[welm]-annotated static objects do not support #[no_mangle]"),
    },
    Entry {
        name: "a public constructor",
        readme: "the function must be private (`#[welm] methods must not have visibility modifiers`)",
        since: (1, 63),
        with: "use welm::welm;\n#[welm]\npub fn boot() { println!(\"boot\"); }\nfn main() {}\n",
        without: "pub fn boot() { println!(\"boot\"); }\nfn main() { boot(); }\n",
        expect: Expect::MacroRejects("#[welm] methods must not have visibility modifiers"),
    },
    Entry {
        name: "a constructor with parameters",
        readme: "the function must take no parameters (`#[welm] methods may not have parameters`)",
        since: (1, 63),
        with: "use welm::welm;\n#[welm]\nfn boot(n: u32) { println!(\"boot {}\", n); }\nfn main() {}\n",
        without: "fn boot(n: u32) { println!(\"boot {}\", n); }\nfn main() { boot(1); }\n",
        expect: Expect::MacroRejects("#[welm] methods may not have parameters"),
    },
    Entry {
        name: "a constructor with a return type",
        readme: "the function must return nothing (`#[welm] methods must not have return types`)",
        since: (1, 63),
        with: "use welm::welm;\n#[welm]\nfn boot() -> u32 { 1 }\nfn main() {}\n",
        without: "fn boot() -> u32 { 1 }\nfn main() { let _ = boot(); }\n",
        expect: Expect::MacroRejects("#[welm] methods must not have return types"),
    },
    Entry {
        name: "the constructor becomes `extern \"C\"`",
        readme: "the function is written out again with the C calling convention",
        since: (1, 63),
        with: "use welm::welm;\n#[welm]\nfn boot() {}\nfn main() { let f: fn() = boot; f(); }\n",
        without: "fn boot() {}\nfn main() { let f: fn() = boot; f(); }\n",
        expect: Expect::MacroRejects("E0308"),
    },
    Entry {
        name: "`#[track_caller]` on a constructor",
        readme: "because the function becomes `extern`, `#[track_caller]` on it does not compile",
        since: (1, 63),
        with: "use welm::welm;\n#[welm]\n#[track_caller]\nfn boot() {}\nfn main() {}\n",
        without: "#[track_caller]\nfn boot() {}\nfn main() { boot(); }\n",
        expect: Expect::MacroRejects(""),
    },
    Entry {
        name: "`#[deprecated]` on a constructor",
        readme: "`#[deprecated]` on it makes the compiler warn about the generated call",
        since: (1, 63),
        with: "use welm::welm;\n#[welm]\n#[deprecated]\n#[allow(dead_code)]\nfn boot() {}\nfn main() {}\n",
        without: "#[deprecated]\n#[allow(dead_code)]\nfn boot() {}\nfn main() {}\n",
        expect: Expect::Lint("only the macro says error: use of deprecated"),
    },
    Entry {
        name: "a panicking constructor aborts",
        readme: "a panic inside a constructor cannot unwind out of the start-up function: the process aborts with the panic message",
        since: (1, 63),
        with: "use welm::welm;\n#[welm]\nfn boot() { panic!(\"boot failed\"); }\nfn main() {}\n",
        without: "fn boot() { panic!(\"boot failed\"); }\nfn main() { boot(); }\n",
        expect: Expect::Run,
    },
    Entry {
        name: "`async` is dropped",
        readme: "`async`, generic parameters and a `where` clause are dropped: the function runs",
        since: (1, 63),
        with: "use welm::welm;\n#[welm]\n#[allow(dead_code)]\nasync fn boot() { println!(\"boot\"); }\nfn main() {}\n",
        without: "#[allow(dead_code)]\nasync fn boot() { println!(\"boot\"); }\nfn main() {}\n",
        expect: Expect::Run,
    },
    Entry {
        name: "a method in an `impl` block",
        readme: "`#[welm]` and `#[zarn]` are for free functions: on a method inside an `impl` block the generated statics cannot compile",
        since: (1, 63),
        with: "use welm::welm;\nstruct A;\nimpl A {\n    #[welm]\n    fn boot() {}\n}\nfn main() { let _ = A; }\n",
        without: "struct A;\nimpl A {\n    fn boot() {}\n}\nfn main() { let _ = A; A::boot(); }\n",
        expect: Expect::MacroRejects(""),
    },
];

fn source(text: &str) -> Source {
    Source { text: text.to_string(), ranges: vec![] }
}

/// `None` if the entry still holds on this toolchain, else why not.
fn check_one(tc: &Toolchain, e: &Entry, work: &std::path::Path) -> Option<String> {
    let compiles = AtomicUsize::new(0);
    let both_fail = AtomicUsize::new(0);
    let ctx = Ctx { tc, lang: tc.lang(2021), work: work.to_path_buf(), compiles: &compiles, both_fail: &both_fail };
    let progs = (Program { bin: source(e.with), lib: None }, Program { bin: source(e.without), lib: None });
    let head = format!("{} ({}): the README says {}", e.name, tc.version_line, e.readme);
    let Some(f) = judge::judge_programs(&ctx, &progs) else {
        return Some(format!(
            "{head}\n  the documented difference no longer differs: both programs agree. Update the README and this list.\n{}{}",
            e.with, e.without
        ));
    };
    let fits = |f: &Finding| match e.expect {
        Expect::MacroRejects(text) => f.class == "macro-rejects" && f.detail.contains(text),
        Expect::MacroAccepts => f.class == "macro-accepts",
        Expect::Lint(text) => f.class == "lints" && f.signature.contains(text),
        Expect::Run => f.class == "run",
    };
    if fits(&f) {
        None
    } else {
        Some(format!(
            "{head}\n  the programs still differ, but not as documented: {} ({})\n{}",
            f.class, f.signature, f.detail
        ))
    }
}

pub fn check(toolchains: &[Toolchain]) {
    let work = crate::common::target_dir().join("oracle-work").join(format!("documented-{}", std::process::id()));
    let _ = std::fs::remove_dir_all(&work);
    std::fs::create_dir_all(&work).unwrap();
    let jobs: Vec<(&Toolchain, &Entry)> = toolchains
        .iter()
        .flat_map(|tc| ENTRIES.iter().filter(move |e| tc.version >= e.since).map(move |e| (tc, e)))
        .collect();
    let result = std::panic::catch_unwind(|| {
        crate::common::parallel(&jobs, |(tc, e)| match check_one(tc, e, &work) {
            Some(why) => Err(why),
            None => Ok(()),
        })
    });
    let _ = std::fs::remove_dir_all(&work);
    if let Err(e) = result {
        std::panic::resume_unwind(e);
    }
}
