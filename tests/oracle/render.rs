//! Writes a batch of pairs as one program per side: a binary with one
//! module per pair (and a `#![no_std]` library for the pairs placed in
//! one), whose `main` runs each module's reads in turn. Every line a module
//! prints starts with `[pN]`, and every module's lines in the source are
//! recorded, so that output and diagnostics are told apart by pair.

use crate::expr::{self, Lang, Names};
use crate::pair::{AttrKind, Kind, NKind, Pair, Placement, RefKind, Side, Vis};
use std::fmt::Write;

pub struct Source {
    pub text: String,
    /// (module name, first line, last line), 1-based.
    pub ranges: Vec<(String, usize, usize)>,
}

pub struct Program {
    pub bin: Source,
    pub lib: Option<Source>,
}

pub fn module_name(index: usize) -> String {
    format!("p{index}")
}

struct PairNames<'a> {
    pair: &'a Pair,
    core: &'static str,
}

impl Names for PairNames<'_> {
    fn neighbor(&self, i: usize) -> String {
        self.pair.neighbors[i].name.clone()
    }
    fn core(&self) -> &str {
        self.core
    }
    fn prelude(&self) -> bool {
        self.pair.placement != Placement::NoPrelude
    }
}

pub fn program(pairs: &[(usize, &Pair)], lang: Lang, side: Side) -> Program {
    let mut bin = Source { text: String::new(), ranges: vec![] };
    let lib_pairs: Vec<&(usize, &Pair)> = pairs.iter().filter(|(_, p)| p.in_lib()).collect();
    let bin_pairs: Vec<&(usize, &Pair)> = pairs.iter().filter(|(_, p)| !p.in_lib()).collect();
    if side == Side::Macro {
        bin.text.push_str("#[allow(unused_extern_crates)]\nextern crate welm;\n");
    }
    if !lib_pairs.is_empty() {
        bin.text.push_str("extern crate oracle_lib;\n");
    }
    bin.text.push_str(&harness(lang, false));
    for (i, p) in &bin_pairs {
        add_module(&mut bin, p, &module_name(*i), lang, side);
    }
    bin.text.push_str("fn main() {\n    let mut oracle_s = ::std::string::String::new();\n");
    for (i, p) in pairs {
        let m = module_name(*i);
        let (krate, out) =
            if p.in_lib() { ("oracle_lib::", "oracle_lib::oracle_ref::Out") } else { ("", "oracle_ref::Out") };
        let _ = writeln!(
            bin.text,
            "    if {krate}{m}::oracle_run(&mut {out}(&mut oracle_s)).is_err() {{ oracle_s.push_str(\"[{m}] fmt error\\n\"); }}\n    ::std::print!(\"{{}}\", oracle_s);\n    oracle_s.clear();"
        );
    }
    bin.text.push_str("}\n");
    let lib = if lib_pairs.is_empty() {
        None
    } else {
        let mut lib = Source { text: "#![no_std]\n".to_string(), ranges: vec![] };
        if side == Side::Macro {
            lib.text.push_str("#[allow(unused_extern_crates)]\nextern crate welm;\n");
        }
        lib.text.push_str(&harness(lang, true));
        for (i, p) in &lib_pairs {
            add_module(&mut lib, p, &module_name(*i), lang, side);
        }
        Some(lib)
    };
    Program { bin, lib }
}

fn add_module(src: &mut Source, p: &Pair, m: &str, lang: Lang, side: Side) {
    let first = src.text.lines().count() + 1;
    src.text.push_str(&module(p, m, lang, side));
    let last = src.text.lines().count();
    src.ranges.push((m.to_string(), first, last));
}

/// The crate's own support code: the sink the reads write to, `atexit`
/// for hand-registered exit functions, a print for exit functions in
/// `#![no_std]` code, and the hand-written lazy static for compilers
/// without `LazyLock` and for `#![no_std]`.
fn harness(lang: Lang, no_std: bool) -> String {
    let k = if no_std { "core" } else { "std" };
    let ext = if lang.edition >= 2024 { "unsafe extern \"C\"" } else { "extern \"C\"" };
    let vis = if no_std { "pub " } else { "" };
    let mut s = format!(
        r#"#[allow(dead_code)]
{vis}mod oracle_ref {{
    use {k}::fmt::Write;
    use {k}::sync::atomic::{{AtomicU8, Ordering}};
    use {k}::cell::UnsafeCell;
    use {k}::mem::MaybeUninit;
    pub struct Out<'a>(pub &'a mut dyn Write);
    impl<'a> Out<'a> {{
        pub fn write_fmt(&mut self, args: {k}::fmt::Arguments) -> {k}::fmt::Result {{
            self.0.write_fmt(args)
        }}
    }}
    {ext} {{
        fn atexit(f: extern "C" fn()) -> i32;
        fn write(fd: i32, buf: *const u8, n: usize) -> isize;
    }}
    pub fn at_exit(f: extern "C" fn()) {{
        unsafe {{
            atexit(f);
        }}
    }}
    pub fn exit_print(tag: &str, v: u32) {{
        let mut buf = [0u8; 96];
        let mut n = 0;
        for &b in tag.as_bytes() {{
            if n < 80 {{
                buf[n] = b;
                n += 1;
            }}
        }}
        let mut digits = [0u8; 10];
        let mut k = 0;
        let mut x = v;
        loop {{
            digits[k] = b'0' + (x % 10) as u8;
            k += 1;
            x /= 10;
            if x == 0 {{
                break;
            }}
        }}
        while k > 0 {{
            k -= 1;
            buf[n] = digits[k];
            n += 1;
        }}
        buf[n] = b'\n';
        n += 1;
        unsafe {{
            write(1, buf.as_ptr(), n);
        }}
    }}
    pub struct Lazy<T> {{
        state: AtomicU8,
        cell: UnsafeCell<MaybeUninit<T>>,
        init: fn() -> T,
    }}
    unsafe impl<T: Sync + Send> Sync for Lazy<T> {{}}
    impl<T> Lazy<T> {{
        pub const fn new(init: fn() -> T) -> Lazy<T> {{
            Lazy {{ state: AtomicU8::new(0), cell: UnsafeCell::new(MaybeUninit::uninit()), init: init }}
        }}
    }}
    impl<T> {k}::ops::Deref for Lazy<T> {{
        type Target = T;
        fn deref(&self) -> &T {{
            if self.state.load(Ordering::Acquire) != 2 {{
                if self.state.compare_exchange(0, 1, Ordering::Acquire, Ordering::Acquire).is_ok() {{
                    let v = (self.init)();
                    unsafe {{
                        (*self.cell.get()).as_mut_ptr().write(v);
                    }}
                    self.state.store(2, Ordering::Release);
                }} else {{
                    while self.state.load(Ordering::Acquire) != 2 {{
                        {k}::hint::spin_loop();
                    }}
                }}
            }}
            unsafe {{ &*(*self.cell.get()).as_ptr() }}
        }}
    }}
}}
"#
    );
    s.push('\n');
    s
}

fn attr_text(text: &str, m: &str) -> String {
    text.replace("{m}", m)
}

fn macro_attr(p: &Pair) -> String {
    let name = if p.kind == Kind::ZarnFn { "zarn" } else { "welm" };
    let path = if p.imported { name.to_string() } else { format!("::welm::{name}") };
    match p.priority {
        Some(n) => format!("#[{path}(priority = {n})]"),
        None => format!("#[{path}]"),
    }
}

fn vis_text(p: &Pair, m: &str) -> String {
    match p.vis {
        Vis::Private => String::new(),
        Vis::Pub => "pub ".into(),
        Vis::PubCrate => "pub(crate) ".into(),
        Vis::PubSuper => "pub(super) ".into(),
        Vis::PubSelf => "pub(self) ".into(),
        Vis::PubIn => format!("pub(in crate::{m}) "),
    }
}

fn neighbor_text(name: &str, kind: NKind) -> String {
    let item = match kind {
        NKind::Const => format!("const {name}: u32 = 7;"),
        NKind::Static => format!("static {name}: u32 = 7;"),
        NKind::ConstFn => format!("const fn {name}() -> u32 {{ 7 }}"),
        NKind::Fn => format!("fn {name}() -> u32 {{ 7 }}"),
        NKind::Macro => format!("macro_rules! {name} {{ ($e:expr) => {{ $e + 1 }}; }}"),
        NKind::UnitStruct => format!("struct {name};"),
        NKind::BraceStruct => format!("struct {name} {{}}"),
        NKind::Enum => format!("enum {name} {{}}"),
        NKind::Alias => format!("type {name} = u8;"),
        NKind::Trait => format!("trait {name} {{}}"),
        NKind::Mod => format!("mod {name} {{}}"),
    };
    format!("#[allow(unused, nonstandard_style)]\n{item}\n")
}

fn module(p: &Pair, m: &str, lang: Lang, side: Side) -> String {
    let core: &'static str = if p.in_lib() { "::core" } else { "::std" };
    let names = PairNames { pair: p, core };
    let c = core;
    let info = p.info(&names, lang);
    let ref_kind = p.ref_kind(&info, lang);
    let cfgs: String =
        p.attrs.iter().filter(|a| a.kind == AttrKind::Cfg).map(|a| format!("{} ", a.text)).collect::<String>();
    let ext = if lang.edition >= 2024 { "unsafe extern \"C\"" } else { "extern \"C\"" };

    // Helpers the item needs, in the item's scope.
    let mut helpers = String::new();
    if p.kind == Kind::WelmFn {
        let _ = writeln!(
            helpers,
            "pub static ORACLE_HIT: {c}::sync::atomic::AtomicU32 = {c}::sync::atomic::AtomicU32::new(0);"
        );
    }
    if p.expr.needs_helper_id() {
        helpers.push_str("pub const unsafe fn oracle_id(x: u32) -> u32 { x }\n");
    }
    if p.expr.needs_helper_macro() {
        helpers.push_str("macro_rules! oracle_twice { ($e:expr) => { $e * 2 }; }\n");
    }
    if p.kind == Kind::Static {
        for h in info.helpers {
            match *h {
                "aligned" => {
                    let _ = writeln!(
                        helpers,
                        "#[repr(align(64))]\n#[derive({c}::fmt::Debug)]\npub struct OracleAligned(pub u32);"
                    );
                }
                "point" => {
                    let _ = writeln!(
                        helpers,
                        "#[derive({c}::fmt::Debug)]\npub struct OraclePoint {{ pub x: u32, pub y: u32 }}"
                    );
                }
                _ => {
                    helpers.push_str("pub fn oracle_first(s: &str) -> &str { s.get(..1).unwrap_or(s) }\n");
                }
            }
        }
    }
    let import = if side == Side::Macro && p.imported {
        format!("#[allow(unused_imports)]\nuse ::welm::{};\n", if p.kind == Kind::ZarnFn { "zarn" } else { "welm" })
    } else {
        String::new()
    };
    let neighbors: String = p.neighbors.iter().map(|n| neighbor_text(&n.name, n.kind)).collect();

    // The item.
    let mut item = String::new();
    let mut attrs: Vec<String> = Vec::new();
    for a in &p.attrs {
        if side == Side::Reference && a.kind == AttrKind::Storage && ref_kind != RefKind::Plain {
            continue;
        }
        attrs.push(attr_text(&a.text, m));
    }
    if side == Side::Macro {
        if p.welm_first {
            attrs.insert(0, macro_attr(p));
        } else {
            attrs.push(macro_attr(p));
        }
    }
    for a in &attrs {
        item.push_str(a);
        item.push('\n');
    }
    let expr_text = expr::render(&p.expr, &names);
    match p.kind {
        Kind::Static => {
            let vis = vis_text(p, m);
            let init = p.init_text(&info, &names);
            let ty = &info.text;
            match (side, ref_kind) {
                (Side::Macro, _) | (Side::Reference, RefKind::Plain) => {
                    let _ = writeln!(item, "{vis}static {}: {ty} = {init};", p.name);
                }
                (Side::Reference, RefKind::LazyLock) => {
                    let _ = writeln!(
                        item,
                        "{vis}static {}: ::std::sync::LazyLock<{ty}> = ::std::sync::LazyLock::new(|| {init});",
                        p.name
                    );
                }
                (Side::Reference, RefKind::Lazy) => {
                    let _ = writeln!(
                        item,
                        "{vis}static {}: crate::oracle_ref::Lazy<{ty}> = crate::oracle_ref::Lazy::new(|| {init});",
                        p.name
                    );
                }
            }
        }
        Kind::WelmFn | Kind::ZarnFn => {
            let unused = if p.unused_stmt { "let unused_local = 1; " } else { "" };
            let body = if p.kind == Kind::WelmFn {
                format!("ORACLE_HIT.fetch_add({expr_text}, {c}::sync::atomic::Ordering::SeqCst);")
            } else if p.in_lib() {
                format!("crate::oracle_ref::exit_print(\"[{m}] zarn \", {expr_text});")
            } else {
                format!("::std::println!(\"[{m}] zarn {{}}\", {expr_text});")
            };
            let _ = writeln!(item, "{}fn {}() {{ {unused}{body} }}", p.quals, p.name);
        }
    }

    // What the reads and the reference's calls write.
    let mut run = String::new();
    // The unsafe block around a call of an `unsafe fn` is the harness's,
    // not the user's: a user lint against unsafe code must not see it.
    let (call, allow) = if p.quals.contains("unsafe") {
        (format!("unsafe {{ {}() }}", p.name), "#[allow(unsafe_code)] ")
    } else {
        (format!("{}()", p.name), "")
    };
    if side == Side::Reference {
        match p.kind {
            Kind::WelmFn => {
                let _ = writeln!(run, "{cfgs}{allow}let _ = {call};");
            }
            Kind::ZarnFn => {
                let _ = writeln!(
                    run,
                    "{cfgs}let _ = {{ extern \"C\" fn oracle_exit() {{ {allow}let _ = {call}; }} crate::oracle_ref::at_exit(oracle_exit); }};"
                );
            }
            Kind::Static => {}
        }
    }
    let reads = |prefix: &str| -> String {
        let mut out = String::new();
        let path = format!("{prefix}{}", p.name);
        let place =
            if side == Side::Reference && ref_kind == RefKind::Plain { path.clone() } else { format!("(*{path})") };
        for &k in &p.reads {
            let Some(read) = info.reads.get(k) else { continue };
            let text = read.replace("{v}", &place).replace("{n}", &path).replace("{h}", prefix).replace("$c", c);
            let _ = writeln!(out, "{cfgs}{c}::writeln!(oracle_w, \"[{m}] r{k} {{:?}}\", {text})?;");
        }
        out
    };
    let mut child = String::new();
    match p.kind {
        Kind::Static => {
            if p.child_reader {
                let _ = write!(
                    child,
                    "mod oracle_child {{\npub fn oracle_read(oracle_w: &mut crate::oracle_ref::Out) -> {c}::fmt::Result {{\nlet _ = &oracle_w;\n{}{c}::result::Result::Ok(())\n}}\n}}\n",
                    reads("super::")
                );
                run.push_str("oracle_child::oracle_read(oracle_w)?;\n");
            } else {
                run.push_str(&reads(""));
            }
            let exported = p.attrs.iter().any(|a| a.text.contains("export_name"));
            if exported
                && info.exportable
                && ref_kind == RefKind::Plain
                && p.module_attr != Some("#![deny(unsafe_code)]")
            {
                let _ = writeln!(
                    run,
                    "{cfgs}{ext} {{ #[link_name = \"oracle_{m}_sym\"] static ORACLE_EXT: {}; }}\n{cfgs}{c}::writeln!(oracle_w, \"[{m}] ext {{:?}}\", unsafe {{ &ORACLE_EXT }})?;",
                    info.text
                );
            }
        }
        Kind::WelmFn => {
            let _ = writeln!(
                run,
                "{c}::writeln!(oracle_w, \"[{m}] hit {{}}\", ORACLE_HIT.load({c}::sync::atomic::Ordering::SeqCst))?;"
            );
        }
        Kind::ZarnFn => {}
    }
    let run_fn = |body: &str| {
        format!(
            "pub fn oracle_run(oracle_w: &mut crate::oracle_ref::Out) -> {c}::fmt::Result {{\nlet _ = &oracle_w;\n{body}{c}::result::Result::Ok(())\n}}\n"
        )
    };

    let mut s = format!("pub mod {m} {{\n");
    if let Some(a) = p.module_attr {
        s.push_str(a);
        s.push('\n');
    }
    if p.placement == Placement::NoPrelude {
        s.push_str("#![no_implicit_prelude]\n");
    }
    match p.placement {
        Placement::FnBody => {
            s.push_str(&import);
            s.push_str(&helpers);
            s.push_str(&run_fn(&format!("{neighbors}{item}{run}")));
        }
        Placement::Nested => {
            s.push_str("pub mod oracle_inner {\n");
            s.push_str(&import);
            s.push_str(&helpers);
            s.push_str(&neighbors);
            s.push_str(&item);
            s.push_str(&child);
            s.push_str(&run_fn(&run));
            s.push_str("}\n");
            s.push_str(&run_fn("oracle_inner::oracle_run(oracle_w)?;\n"));
        }
        _ => {
            s.push_str(&import);
            s.push_str(&helpers);
            s.push_str(&neighbors);
            s.push_str(&item);
            s.push_str(&child);
            s.push_str(&run_fn(&run));
        }
    }
    s.push_str("}\n");
    s
}
