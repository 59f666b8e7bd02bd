//! A generated pair: one item (a `#[welm]` static, a `#[welm]` fn or a
//! `#[zarn]` fn) with its type, initializer or body, attributes, placement
//! and the user items around it. Rendered once with the attribute and once
//! as the reference program a user would write without it: a plain
//! `static` for a constant initializer, `LazyLock` (or, on compilers
//! without it and in `#![no_std]` code, the hand-written `Lazy` that
//! `harness` in render.rs writes) for the rest; a plain fn called at the
//! start of the module's run (constructors) or registered with `atexit` by
//! hand (exit functions).

use crate::expr::{self, Expr, ExprGen, Lang, Names, UseKind};
use crate::rng::Rng;

#[derive(Clone, Copy, Debug, PartialEq, Eq)]
pub enum Kind {
    Static,
    WelmFn,
    ZarnFn,
}

#[derive(Clone, Copy, Debug, PartialEq, Eq)]
pub enum Placement {
    /// Directly in the pair's module.
    Module,
    /// In a module inside the pair's module.
    Nested,
    /// Inside the body of the function that reads it.
    FnBody,
    /// In a `#![no_implicit_prelude]` module.
    NoPrelude,
    /// In a `#![no_std]` library that the program links.
    NoStd,
}

#[derive(Clone, Copy, Debug, PartialEq, Eq)]
pub enum Vis {
    Private,
    Pub,
    PubCrate,
    PubSuper,
    PubSelf,
    PubIn,
}

#[derive(Clone, Copy, Debug, PartialEq, Eq)]
pub enum NKind {
    Const,
    Static,
    ConstFn,
    Fn,
    Macro,
    UnitStruct,
    BraceStruct,
    Enum,
    Alias,
    Trait,
    Mod,
}

impl NKind {
    fn value_ns(self) -> bool {
        matches!(self, NKind::Const | NKind::Static | NKind::ConstFn | NKind::Fn | NKind::UnitStruct)
    }

    fn type_ns(self) -> bool {
        !matches!(self, NKind::Const | NKind::Static | NKind::ConstFn | NKind::Fn | NKind::Macro)
    }

    fn use_kind(self) -> Option<UseKind> {
        Some(match self {
            NKind::Const => UseKind::Const,
            NKind::Static => UseKind::Static,
            NKind::ConstFn => UseKind::ConstFn,
            NKind::Fn => UseKind::Fn,
            NKind::Macro => UseKind::Macro,
            _ => return None,
        })
    }
}

#[derive(Clone, Debug, PartialEq)]
pub struct Neighbor {
    pub name: String,
    pub kind: NKind,
}

#[derive(Clone, Copy, Debug, PartialEq, Eq)]
pub enum Ty {
    U32,
    RefU32(bool),
    Str(bool),
    Slice(bool),
    Array,
    Unit,
    ZstArray,
    Phantom,
    Large,
    Aligned,
    Atomic,
    Mutex,
    Vec,
    String,
    FnPtr,
    FnPtrRef,
    DynFn(bool),
    DynFnArg,
    BoxDyn,
    Tuple,
    Opt,
    Point,
    Cell,
    RefCell,
    RawPtr,
    Cow,
}

#[derive(Clone, Copy, Debug, PartialEq, Eq)]
pub enum Form {
    Direct,
    /// `{ if e != 1_000_000 { return INIT; } INIT }`
    Return,
    /// `Some(Some(e)? + 1)`, for `Option<u32>`.
    Question,
    /// `{ let unused_local = 1; INIT }`
    UnusedLet,
    /// A block-like expression first, an operator after it: `{ (INIT,) }.0`,
    /// `match 0u8 { _ => (INIT,) }.0`, ...
    Leading(u8),
}

#[derive(Clone, Copy, Debug, PartialEq, Eq)]
pub enum AttrKind {
    Lint,
    Doc,
    /// `#[cfg(...)]`: what reads the item carries a copy.
    Cfg,
    CfgAttr,
    Deprecated,
    /// `export_name`, `link_section`, `used`: only beside a plain static.
    Storage,
    Other,
}

#[derive(Clone, Debug, PartialEq)]
pub struct Attr {
    /// `{m}` stands for the pair's module name.
    pub text: String,
    pub kind: AttrKind,
}

#[derive(Clone, Debug, PartialEq)]
pub struct Pair {
    pub kind: Kind,
    pub name: String,
    pub ty: Ty,
    pub form: Form,
    pub expr: Expr,
    pub vis: Vis,
    /// Function qualifiers: "", "unsafe ", "extern \"C\" ", ...
    pub quals: &'static str,
    pub attrs: Vec<Attr>,
    /// The macro's attribute before the others (else after them).
    pub welm_first: bool,
    /// `use ::welm::welm;` and `#[welm]` (else `#[::welm::welm]`).
    pub imported: bool,
    pub priority: Option<u32>,
    pub placement: Placement,
    pub module_attr: Option<&'static str>,
    pub neighbors: Vec<Neighbor>,
    /// Indices into the type's reads.
    pub reads: Vec<usize>,
    /// The reads sit in a child module and name `super::NAME`.
    pub child_reader: bool,
    /// Functions: a `let unused_local = 1;` first in the body.
    pub unused_stmt: bool,
}

#[derive(Clone, Copy, Debug, PartialEq, Eq)]
pub enum Side {
    Macro,
    Reference,
}

/// How the reference program holds a static.
#[derive(Clone, Copy, Debug, PartialEq, Eq)]
pub enum RefKind {
    Plain,
    LazyLock,
    Lazy,
}

// ---------------------------------------------------------------------------
// Types: the type's text, the initializer built from the expression, the
// reads. In reads `{v}` is the value as a place (`X`, or `(*X)` through a
// wrapper), `{n}` the bare name (method calls, indexing and fields
// auto-deref), `{h}` the path prefix of the module's helpers.

pub struct TyInfo {
    pub text: String,
    pub init: String,
    pub is_const: bool,
    pub reads: Vec<String>,
    pub needs_std: bool,
    pub helpers: &'static [&'static str],
    /// A C-compatible type, whose exported symbol can be read back.
    pub exportable: bool,
}

pub const ALL_TYPES: &[Ty] = &[
    Ty::U32,
    Ty::RefU32(false),
    Ty::RefU32(true),
    Ty::Str(false),
    Ty::Str(true),
    Ty::Slice(false),
    Ty::Slice(true),
    Ty::Array,
    Ty::Unit,
    Ty::ZstArray,
    Ty::Phantom,
    Ty::Large,
    Ty::Aligned,
    Ty::Atomic,
    Ty::Mutex,
    Ty::Vec,
    Ty::String,
    Ty::FnPtr,
    Ty::FnPtrRef,
    Ty::DynFn(false),
    Ty::DynFn(true),
    Ty::DynFnArg,
    Ty::BoxDyn,
    Ty::Tuple,
    Ty::Opt,
    Ty::Point,
    Ty::Cell,
    Ty::RefCell,
    Ty::RawPtr,
    Ty::Cow,
];

fn at(e: &Expr, names: &dyn Names, min: u8) -> String {
    // Operand of a `%` or a cast.
    let text = expr::render(e, names);
    let binds = match e {
        Expr::Bin(..) | Expr::Concat(_) => 7,
        Expr::Cast(..) => 9,
        Expr::Deref(_) => 10,
        _ => 11,
    };
    if binds >= min {
        text
    } else {
        format!("({text})")
    }
}

pub fn ty_info(ty: Ty, e: &Expr, names: &dyn Names, lang: Lang) -> TyInfo {
    let c = names.core();
    let et = expr::render(e, names);
    let econst = e.is_const();
    // `dyn` before an absolute path is a path in 2015 (`dyn::core`); there
    // the traits are the prelude's.
    let (fn_tr, sync_tr, send_tr) = if lang.edition == 2015 {
        ("Fn".to_string(), "Sync".to_string(), "Send".to_string())
    } else {
        (format!("{c}::ops::Fn"), format!("{c}::marker::Sync"), format!("{c}::marker::Send"))
    };
    let sv = |v: &[&str]| v.iter().map(|s| s.to_string()).collect::<Vec<_>>();
    let local_str = format!("{{ let b = [0x61u8, 0x62]; ({{v}})({c}::str::from_utf8(&b).unwrap()) }}");
    let mut info = TyInfo {
        text: String::new(),
        init: et.clone(),
        is_const: econst,
        reads: vec![],
        needs_std: false,
        helpers: &[],
        exportable: false,
    };
    let lt = |elided: bool| if elided { "" } else { "'static " };
    match ty {
        Ty::U32 => {
            info.text = "u32".into();
            info.reads = sv(&["{v}", "{v} + 1", "{n}.wrapping_add(0)", "$c::mem::size_of_val(&{v})"]);
            info.exportable = true;
        }
        Ty::RefU32(elided) => {
            info.text = format!("&{}u32", lt(elided));
            if e.is_promotable() {
                info.init = format!("&{}", at(e, names, 10));
            } else {
                info.init = format!("::std::boxed::Box::leak(::std::boxed::Box::new({et}))");
                info.is_const = false;
                info.needs_std = true;
            }
            info.reads = sv(&["*{v}", "**&{v}", "{n}.pow(1)"]);
        }
        Ty::Str(elided) => {
            info.text = format!("&{}str", lt(elided));
            info.init = format!("[\"a\", \"bb\", \"ccc\"][({} % 3) as usize]", at(e, names, 8));
            info.reads = sv(&["{v}", "{v}.len()", "{n}.len()"]);
        }
        Ty::Slice(elided) => {
            info.text = format!("&{}[u32]", lt(elided));
            if e.is_promotable() {
                info.init = format!("&[{et}, 1, 2]");
            } else {
                info.init = format!("::std::boxed::Box::leak(::std::vec![{et}, 1, 2].into_boxed_slice())");
                info.is_const = false;
                info.needs_std = true;
            }
            info.reads = sv(&["{v}", "{v}.len()", "{n}[0]"]);
        }
        Ty::Array => {
            info.text = "[u32; 3]".into();
            info.init = format!("[{et}, 1, 2]");
            info.reads = sv(&["{v}", "{n}[0]", "{n}.len()", "$c::iter::Iterator::sum::<u32>({v}.iter())"]);
            info.exportable = true;
        }
        Ty::Unit => {
            info.text = "()".into();
            info.init = format!("{{ let _ = {et}; }}");
            info.reads = sv(&["{v}", "$c::mem::size_of_val(&{v})"]);
        }
        Ty::ZstArray => {
            info.text = "[u32; 0]".into();
            info.init = format!("[{et}; 0]");
            info.reads = sv(&["{v}", "{n}.len()"]);
        }
        Ty::Phantom => {
            info.text = format!("{c}::marker::PhantomData<u32>");
            info.init = format!("{{ let _ = {et}; {c}::marker::PhantomData }}");
            info.reads = sv(&["{v}", "$c::mem::size_of_val(&{v})"]);
        }
        Ty::Large => {
            info.text = "[u64; 8192]".into();
            info.init = format!("[{} as u64; 8192]", at(e, names, 9));
            info.reads = sv(&["{n}[8191]", "{n}.len()", "$c::iter::Iterator::sum::<u64>({v}.iter())"]);
        }
        Ty::Aligned => {
            info.text = "OracleAligned".into();
            info.init = format!("OracleAligned({et})");
            info.reads = sv(&["{v}", "{n}.0", "&{v} as *const {h}OracleAligned as usize % 64"]);
            info.helpers = &["aligned"];
        }
        Ty::Atomic => {
            info.text = format!("{c}::sync::atomic::AtomicU32");
            info.init = format!("{c}::sync::atomic::AtomicU32::new({et})");
            info.reads = sv(&[
                "{n}.fetch_add(1, $c::sync::atomic::Ordering::SeqCst)",
                "{n}.load($c::sync::atomic::Ordering::SeqCst)",
                "{v}",
            ]);
            info.exportable = true;
        }
        Ty::Mutex => {
            info.text = "::std::sync::Mutex<u32>".into();
            info.init = format!("::std::sync::Mutex::new({et})");
            info.reads = sv(&["*{n}.lock().unwrap()", "{ let mut g = {n}.lock().unwrap(); *g += 1; *g }"]);
            info.needs_std = true;
        }
        Ty::Vec => {
            info.text = "::std::vec::Vec<u32>".into();
            info.init = format!("::std::vec![{et}, 2, 3]");
            info.is_const = false;
            info.reads = sv(&["{v}", "{n}.len()", "{n}[0]", "$c::iter::Iterator::sum::<u32>({n}.iter())"]);
            info.needs_std = true;
        }
        Ty::String => {
            info.text = "::std::string::String".into();
            info.init = format!("::std::format!(\"s{{}}\", {et})");
            info.is_const = false;
            info.reads = sv(&["{v}", "{n}.len()", "{n}.as_str()"]);
            info.needs_std = true;
        }
        Ty::FnPtr => {
            info.text = "fn(&str) -> usize".into();
            info.init = format!("|s: &str| s.len() + {} as usize", at(e, names, 9));
            info.is_const = true;
            info.reads = vec!["({v})(\"abc\")".into(), local_str.clone()];
        }
        Ty::FnPtrRef => {
            info.text = "fn(&str) -> &str".into();
            info.init = format!("[oracle_first, oracle_first][({} % 2) as usize]", at(e, names, 8));
            info.reads = vec![
                "({v})(\"abc\")".into(),
                format!("{{ let b = [0x61u8, 0x62]; ({{v}})({c}::str::from_utf8(&b).unwrap()).len() }}"),
            ];
            info.helpers = &["first"];
        }
        Ty::DynFn(elided) => {
            info.text = format!("&{}(dyn {fn_tr}() -> u32 + {sync_tr})", lt(elided));
            info.init = format!("&|| {et}");
            info.is_const = true;
            info.reads = sv(&["({v})()", "{n}()"]);
        }
        Ty::DynFnArg => {
            info.text = format!("&(dyn {fn_tr}(&str) -> usize + {sync_tr})");
            info.init = format!("&|s: &str| s.len() + {} as usize", at(e, names, 9));
            info.is_const = true;
            info.reads = vec!["({v})(\"abc\")".into(), local_str.clone()];
        }
        Ty::BoxDyn => {
            info.text = format!("::std::boxed::Box<dyn {fn_tr}() -> u32 + {send_tr} + {sync_tr}>");
            info.init = format!("::std::boxed::Box::new(|| {et})");
            info.is_const = false;
            info.reads = sv(&["({v})()", "{n}()"]);
            info.needs_std = true;
        }
        Ty::Tuple => {
            info.text = "(u32, &'static str)".into();
            info.init = format!("({et}, \"t\")");
            info.reads = sv(&["{v}", "{n}.0", "{n}.1"]);
        }
        Ty::Opt => {
            info.text = format!("{c}::option::Option<u32>");
            info.init = format!("{c}::option::Option::Some({et})");
            info.reads = sv(&["{v}", "{n}.unwrap_or(0)", "{n}.is_some()"]);
        }
        Ty::Point => {
            info.text = "OraclePoint".into();
            info.init = format!("OraclePoint {{ x: {et}, y: 2 }}");
            info.reads = sv(&["{v}", "{n}.x", "{n}.y"]);
            info.helpers = &["point"];
        }
        Ty::Cell => {
            info.text = format!("{c}::cell::Cell<u32>");
            info.init = format!("{c}::cell::Cell::new({et})");
            info.reads = sv(&["{n}.get()"]);
        }
        Ty::RefCell => {
            info.text = format!("{c}::cell::RefCell<u32>");
            info.init = format!("{c}::cell::RefCell::new({et})");
            info.reads = sv(&["*{n}.borrow()"]);
        }
        Ty::RawPtr => {
            info.text = "*const u32".into();
            info.init = "&7 as *const u32".into();
            info.is_const = true;
            info.reads = sv(&["unsafe { *{v} }"]);
        }
        Ty::Cow => {
            info.text = "::std::borrow::Cow<'static, str>".into();
            info.init = format!("::std::borrow::Cow::Borrowed([\"a\", \"b\"][({} % 2) as usize])", at(e, names, 8));
            info.reads = sv(&["{v}", "{n}.len()"]);
            info.needs_std = true;
        }
    }
    info.needs_std |= e.needs_std();
    info
}

impl Pair {
    pub fn info(&self, names: &dyn Names, lang: Lang) -> TyInfo {
        ty_info(self.ty, &self.expr, names, lang)
    }

    /// The initializer as written after the type, with its form.
    pub fn init_text(&self, info: &TyInfo, names: &dyn Names) -> String {
        let c = names.core();
        // The initializer as the tail of a block: parenthesized where it
        // begins block-like (only a plain integer's is the bare expression).
        let tail = if self.ty == Ty::U32 && self.expr.begins_block_like() && !self.expr.is_block_like() {
            format!("({})", info.init)
        } else {
            info.init.clone()
        };
        match self.form {
            Form::Direct => info.init.clone(),
            Form::Return => {
                format!("{{ if {} != 1_000_000 {{ return {}; }} {tail} }}", at(&self.expr, names, 8), info.init)
            }
            Form::Question => format!(
                "{c}::option::Option::Some({c}::option::Option::Some({})? + 1)",
                expr::render(&self.expr, names)
            ),
            Form::UnusedLet => format!("{{ let unused_local = 1; {tail} }}"),
            Form::Leading(k) => {
                let i = &info.init;
                match k {
                    0 => format!("{{ ({i},) }}.0"),
                    1 => format!("match 0u8 {{ _ => ({i},) }}.0"),
                    2 => format!("if true {{ ({i},) }} else {{ loop {{}} }}.0"),
                    3 => format!("loop {{ break ({i},) }}.0"),
                    4 => format!("unsafe {{ ({i},) }}.0"),
                    _ => format!("'b: {{ break 'b ({i},) }}.0"),
                }
            }
        }
    }

    pub fn ref_kind(&self, info: &TyInfo, lang: Lang) -> RefKind {
        if info.is_const && matches!(self.form, Form::Direct | Form::UnusedLet | Form::Leading(_)) {
            RefKind::Plain
        } else if lang.has((1, 80)) && self.placement != Placement::NoStd {
            RefKind::LazyLock
        } else {
            RefKind::Lazy
        }
    }

    /// Cost for the shrinker: a smaller pair reads more easily.
    pub fn size(&self) -> usize {
        self.expr.size()
            + self.attrs.len() * 3
            + self.neighbors.len() * 3
            + self.reads.len()
            + (self.placement != Placement::Module) as usize * 2
            + self.module_attr.is_some() as usize * 2
            + self.priority.is_some() as usize
            + self.imported as usize
            + self.child_reader as usize
            + (self.vis != Vis::Private) as usize
            + (self.form != Form::Direct) as usize
            + (self.ty != Ty::U32) as usize
            + (self.quals != "") as usize
            + self.unused_stmt as usize
    }

    pub fn in_lib(&self) -> bool {
        self.placement == Placement::NoStd
    }
}

// ---------------------------------------------------------------------------
// Generation.

const STATIC_NAMES: &[&str] = &["X", "CONFIG", "MY_TABLE", "S", "lower", "r#match", "ÉTAT"];
const FN_NAMES: &[&str] = &["boot", "init", "main", "atexit", "do_atexit", "r#try", "démarrer", "setup_2"];

/// Names the expansions write or bind, prelude and primitive names.
const INTERNAL_NAMES: &[&str] = &[
    "pthread_self",
    "sched_yield",
    "ONCE",
    "atexit",
    "__dso_handle",
    "__cxa_atexit",
    "T",
    "Target",
    "deref",
    "__init",
    "__marker",
    "MAX",
    "ptr",
    "mem",
    "Ordering",
    "AtomicUsize",
    "MaybeUninit",
    "PhantomData",
    "Deref",
];
const PRELUDE_NAMES: &[&str] = &[
    "Option", "Some", "None", "Result", "Ok", "Err", "Vec", "Box", "String", "drop", "Default", "Clone", "Copy",
    "Send", "Sync", "Fn", "core", "std", "me", "u8", "usize", "i32", "bool",
];
const PRIMITIVES: &[&str] = &["u8", "usize", "i32", "bool", "u32", "u64", "str"];
/// What the expansions append to an item's name for the items they write
/// (as `welm-expand` prints them; the test `derived_names_known` checks
/// that the list is complete).
pub const SUFFIXES: &[&str] = &[
    "___rust_welm___static",
    "___rust_welm___init",
    "___rust_welm___welm",
    "___rust_welm___state",
    "___rust_welm___storage",
    "___rust_zarn___mod",
    "___rust_zarn___zarn",
];

/// The names the expansion derives from an item's name.
pub fn derived_names(name: &str) -> Vec<String> {
    SUFFIXES.iter().map(|s| format!("{name}{s}")).collect()
}

fn raw_base(name: &str) -> &str {
    name.strip_prefix("r#").unwrap_or(name)
}

pub fn generate(rng: &mut Rng, lang: Lang) -> Pair {
    let kind = *rng.pick(&[Kind::Static, Kind::Static, Kind::Static, Kind::WelmFn, Kind::ZarnFn]);
    let placement = match rng.below(20) {
        0..=8 => Placement::Module,
        9..=11 => Placement::Nested,
        12..=14 => Placement::FnBody,
        15..=17 => Placement::NoPrelude,
        _ => Placement::NoStd,
    };
    let std = placement != Placement::NoStd;
    let name = if kind == Kind::Static { *rng.pick(STATIC_NAMES) } else { *rng.pick(FN_NAMES) }.to_string();

    // Neighbors: derived names most often, then the expansion's own names,
    // then the prelude's; in either namespace.
    let mut neighbors: Vec<Neighbor> = Vec::new();
    let count = if rng.chance(45) { 0 } else { 1 + rng.below(3) };
    let item_value_ns = true;
    for _ in 0..count {
        let base = raw_base(&name);
        let nname = match rng.below(10) {
            0..=5 => {
                let derived = derived_names(base);
                rng.pick(&derived).clone()
            }
            6 | 7 => rng.pick(INTERNAL_NAMES).to_string(),
            8 => rng.pick(PRELUDE_NAMES).to_string(),
            _ => name.clone(),
        };
        let nkind = *rng.pick(&[
            NKind::Const,
            NKind::Const,
            NKind::Static,
            NKind::ConstFn,
            NKind::Fn,
            NKind::Fn,
            NKind::Macro,
            NKind::UnitStruct,
            NKind::BraceStruct,
            NKind::Enum,
            NKind::Alias,
            NKind::Trait,
            NKind::Mod,
        ]);
        let is_item_name = raw_base(&nname) == base;
        // The item's own name: only beside it in the other namespace. The
        // wrapper type's name beside a static is a documented difference
        // (the wrapper takes it).
        if is_item_name && (nkind.value_ns() && item_value_ns || nkind == NKind::Macro) {
            continue;
        }
        if kind == Kind::Static && raw_base(&nname) == format!("{base}___rust_welm___static") {
            continue;
        }
        if nkind.type_ns() && PRIMITIVES.contains(&nname.as_str()) {
            continue;
        }
        if nkind.type_ns() && lang.edition == 2015 && ["Fn", "Sync", "Send"].contains(&nname.as_str()) {
            continue;
        }
        if nkind.type_ns() && ["core", "std"].contains(&nname.as_str()) && lang.edition == 2015 {
            continue;
        }
        // `__dso_handle` and friends as a `static` would define the C
        // symbol of that name only with `#[no_mangle]`; plain is fine.
        let clash = neighbors.iter().any(|n| {
            n.name == nname
                && ((n.kind.value_ns() && nkind.value_ns())
                    || (n.kind.type_ns() && nkind.type_ns())
                    || (n.kind == NKind::Macro && nkind == NKind::Macro))
        });
        if clash {
            continue;
        }
        neighbors.push(Neighbor { name: nname, kind: nkind });
    }
    let uses: Vec<(usize, UseKind)> = neighbors
        .iter()
        .enumerate()
        .filter_map(|(i, n)| n.kind.use_kind().map(|k| (i, k)))
        .filter(|_| rng.chance(70))
        .collect();

    let mut g = ExprGen { rng, lang, std, uses: uses.clone() };
    let depth = 1 + g.rng.below(3) as u32;
    let e = g.expr(depth);
    let expr = g.with_uses(e, &uses);
    let rng = g.rng;

    let mut pair = Pair {
        kind,
        name,
        ty: Ty::U32,
        form: Form::Direct,
        expr,
        vis: Vis::Private,
        quals: "",
        attrs: vec![],
        welm_first: rng.chance(70),
        imported: rng.chance(40),
        priority: if rng.chance(15) { Some(*rng.pick(&[101u32, 150, 200, 65534])) } else { None },
        placement,
        module_attr: if rng.chance(12) {
            Some(*rng.pick(&[
                "#![deny(warnings)]",
                "#![forbid(nonstandard_style)]",
                "#![deny(unsafe_code)]",
                "#![deny(unused)]",
            ]))
        } else {
            None
        },
        neighbors,
        reads: vec![],
        child_reader: false,
        unused_stmt: false,
    };

    match kind {
        Kind::Static => {
            loop {
                let ty = if rng.chance(20) { Ty::U32 } else { *rng.pick(ALL_TYPES) };
                // !Sync types, which must fail in both, stay rare.
                if matches!(ty, Ty::Cell | Ty::RefCell | Ty::RawPtr) && !rng.chance(25) {
                    continue;
                }
                let info = ty_info(ty, &pair.expr, &NoNames, lang);
                if info.needs_std && !std {
                    continue;
                }
                if placement == Placement::NoPrelude
                    && lang.edition == 2015
                    && matches!(ty, Ty::DynFn(_) | Ty::DynFnArg | Ty::BoxDyn)
                {
                    continue;
                }
                pair.ty = ty;
                break;
            }
            pair.form = match rng.below(10) {
                0 => Form::Return,
                1 if pair.ty == Ty::Opt => Form::Question,
                2 => Form::UnusedLet,
                3 | 4 => Form::Leading(rng.below(if lang.has((1, 65)) { 6 } else { 5 }) as u8),
                _ => Form::Direct,
            };
            // A !Sync type keeps the plain static as its reference: LazyLock
            // would add a `Send` bound of its own.
            if matches!(pair.ty, Ty::Cell | Ty::RefCell | Ty::RawPtr) {
                pair.form = Form::Direct;
            }
            // For a plain integer, the block-like expression the forms above
            // put first comes from the expression itself most of the time.
            if pair.ty == Ty::U32 && rng.chance(40) {
                pair.expr = expr::lead(rng, lang, pair.expr);
            }
            if placement != Placement::FnBody {
                pair.vis = *rng.pick(&[
                    Vis::Private,
                    Vis::Private,
                    Vis::Pub,
                    Vis::PubCrate,
                    Vis::PubSuper,
                    Vis::PubSelf,
                    Vis::PubIn,
                ]);
                pair.child_reader = rng.chance(20);
            }
            let info = ty_info(pair.ty, &pair.expr, &NoNames, lang);
            let n = info.reads.len();
            let mut reads: Vec<usize> = (0..n).filter(|_| rng.chance(60)).collect();
            if reads.is_empty() {
                reads.push(rng.below(n));
            }
            pair.reads = reads;
            let plain = pair.ref_kind(&info, lang) == RefKind::Plain;
            pair.attrs = gen_attrs(rng, lang, kind, plain);
            // Documented differences, left out: braces or parentheses around
            // the whole initializer (a plain static lints them), and an
            // `expect` beside a `forbid` (the expansion copies it as `allow`).
            while let Expr::Paren(inner) | Expr::Block(inner) = &pair.expr {
                pair.expr = (**inner).clone();
            }
            if pair.attrs.iter().any(|a| a.text.contains("forbid(")) {
                pair.attrs.retain(|a| !a.text.contains("expect("));
            }
        }
        Kind::WelmFn | Kind::ZarnFn => {
            pair.quals = *rng.pick(&["", "", "", "unsafe ", "extern \"C\" ", "unsafe extern \"C\" "]);
            pair.unused_stmt = rng.chance(15);
            pair.attrs = gen_attrs(rng, lang, kind, false);
        }
    }
    pair
}

fn gen_attrs(rng: &mut Rng, lang: Lang, kind: Kind, plain_static: bool) -> Vec<Attr> {
    let mut out: Vec<Attr> = Vec::new();
    let count = if rng.chance(40) { 0 } else { 1 + rng.below(3) };
    let unsafe_attr = |rng: &mut Rng, inner: &str| {
        if lang.has((1, 82)) && (lang.edition >= 2024 || rng.chance(30)) && !rng.chance(5) {
            format!("#[unsafe({inner})]")
        } else {
            format!("#[{inner}]")
        }
    };
    for _ in 0..count {
        let (text, k) = match rng.below(12) {
            0..=2 => {
                let mut lints = vec![
                    "#[allow(unused)]",
                    "#[allow(unused_variables)]",
                    "#[deny(unused_variables)]",
                    "#[forbid(unused_variables)]",
                    "#[warn(unused_variables)]",
                    "#[allow(unused_parens)]",
                    "#[deny(unused_parens)]",
                    "#[allow(unused_unsafe)]",
                    "#[deny(unused_unsafe)]",
                    "#[allow(non_upper_case_globals)]",
                    "#[deny(non_upper_case_globals)]",
                    "#[allow(non_snake_case)]",
                    "#[deny(warnings)]",
                    "#[allow(deprecated)]",
                    "#[deny(unsafe_code)]",
                ];
                if lang.has((1, 81)) {
                    lints.extend(["#[expect(unused_variables)]", "#[expect(unused)]", "#[expect(unused_parens)]"]);
                }
                (rng.pick(&lints).to_string(), AttrKind::Lint)
            }
            3 => (
                rng.pick(&["#[doc = \"The item.\"]", "/// The item.", "#[doc(hidden)]", "#[doc(alias = \"oracle\")]"])
                    .to_string(),
                AttrKind::Doc,
            ),
            4 => (rng.pick(&["#[cfg(all())]", "#[cfg(any())]", "#[cfg(not(any()))]"]).to_string(), AttrKind::Cfg),
            5 => (
                rng.pick(&[
                    "#[cfg_attr(all(), allow(unused_variables))]",
                    "#[cfg_attr(any(), deprecated)]",
                    "#[cfg_attr(all(), doc = \"x\")]",
                    "#[cfg_attr(all(), deny(unused_variables))]",
                ])
                .to_string(),
                AttrKind::CfgAttr,
            ),
            6 => (rng.pick(&["#[deprecated]", "#[deprecated(note = \"old\")]"]).to_string(), AttrKind::Deprecated),
            7..=9 if kind == Kind::Static && plain_static => {
                let t = match rng.below(4) {
                    0 => unsafe_attr(rng, "export_name = \"oracle_{m}_sym\""),
                    1 => unsafe_attr(rng, "link_section = \".data.oracle_{m}\""),
                    2 => unsafe_attr(rng, "link_section = \".rodata.oracle_{m}\""),
                    _ => "#[used]".to_string(),
                };
                (t, AttrKind::Storage)
            }
            7..=9 if kind != Kind::Static => {
                let t = match rng.below(7) {
                    0 => "#[inline]".to_string(),
                    1 => "#[inline(never)]".to_string(),
                    2 => "#[cold]".to_string(),
                    3 | 4 => "#[must_use]".to_string(),
                    5 => unsafe_attr(rng, "export_name = \"oracle_{m}_fn\""),
                    _ => unsafe_attr(rng, "link_section = \".text.oracle_{m}\""),
                };
                (t, AttrKind::Other)
            }
            _ => continue,
        };
        // One attribute of a name (two `#[deprecated]` are an error in
        // both programs, which says nothing); lints of one level may repeat.
        let name_of = |t: &str| t.split(|c| c == '(' || c == '=' || c == ']').next().unwrap_or("").trim().to_string();
        if out.iter().any(|a| a.text == text || (k != AttrKind::Lint && name_of(&a.text) == name_of(&text))) {
            continue;
        }
        // Two storage attributes of one kind conflict in both programs;
        // that says nothing.
        if k == AttrKind::Storage
            && out.iter().any(|a| {
                a.kind == AttrKind::Storage && a.text.contains("link_section") && text.contains("link_section")
            })
        {
            continue;
        }
        out.push(Attr { text, kind: k });
    }
    out
}

/// Names for classifying text before a program exists.
pub struct NoNames;

impl Names for NoNames {
    fn neighbor(&self, i: usize) -> String {
        format!("n{i}")
    }
    fn core(&self) -> &str {
        "::core"
    }
    fn prelude(&self) -> bool {
        true
    }
}

// ---------------------------------------------------------------------------
// Shrinking: every pair one step simpler, an axis dropped at a time.

pub fn simpler(p: &Pair) -> Vec<Pair> {
    let mut out = Vec::new();
    let mut push = |q: Pair| {
        if q != *p {
            out.push(q)
        }
    };
    for i in 0..p.neighbors.len() {
        let mut q = p.clone();
        q.neighbors.remove(i);
        q.expr.forget_neighbor(i);
        push(q);
    }
    for i in 0..p.attrs.len() {
        let mut q = p.clone();
        q.attrs.remove(i);
        push(q);
    }
    if p.module_attr.is_some() {
        push(Pair { module_attr: None, ..p.clone() });
    }
    if p.placement != Placement::Module {
        let mut q = Pair { placement: Placement::Module, ..p.clone() };
        if p.placement == Placement::FnBody {
            q.vis = Vis::Private;
        }
        push(q);
    }
    if p.priority.is_some() {
        push(Pair { priority: None, ..p.clone() });
    }
    if p.imported {
        push(Pair { imported: false, ..p.clone() });
    }
    if !p.welm_first {
        push(Pair { welm_first: true, ..p.clone() });
    }
    if p.child_reader {
        push(Pair { child_reader: false, ..p.clone() });
    }
    if p.vis != Vis::Private {
        push(Pair { vis: Vis::Private, ..p.clone() });
    }
    if p.form != Form::Direct {
        push(Pair { form: Form::Direct, ..p.clone() });
    }
    if p.unused_stmt {
        push(Pair { unused_stmt: false, ..p.clone() });
    }
    if p.quals != "" {
        push(Pair { quals: "", ..p.clone() });
    }
    if p.kind == Kind::Static && p.ty != Ty::U32 {
        push(Pair {
            ty: Ty::U32,
            reads: vec![0],
            form: if p.form == Form::Question { Form::Direct } else { p.form },
            ..p.clone()
        });
    }
    if p.reads.len() > 1 {
        for i in 0..p.reads.len() {
            let mut q = p.clone();
            q.reads.remove(i);
            push(q);
        }
    }
    for e in p.expr.simpler() {
        push(Pair { expr: e, ..p.clone() });
    }
    out
}
