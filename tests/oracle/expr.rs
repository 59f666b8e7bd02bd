//! Integer expressions, the core of every generated initializer and body:
//! each node knows its value (so no generated expression overflows or
//! divides by zero), whether a `static` initializer may hold it, whether a
//! borrow of it is promoted to `'static` inside a function body, the oldest
//! compiler that parses it, and whether it is block-like (a statement when
//! it comes first in a function body).

use crate::rng::Rng;

pub type Version = (u32, u32);

/// What the compiler at hand accepts.
#[derive(Clone, Copy, Debug, PartialEq, Eq)]
pub struct Lang {
    pub version: Version,
    pub edition: u32,
}

impl Lang {
    pub fn has(&self, v: Version) -> bool {
        self.version >= v
    }
}

#[derive(Clone, Copy, Debug, PartialEq, Eq)]
pub enum BinOp {
    Add,
    Sub,
    Mul,
    Div,
    Rem,
    And,
    Or,
    Xor,
    Shl,
}

#[derive(Clone, Copy, Debug, PartialEq, Eq)]
pub enum Method {
    WrappingAdd,
    Pow1,
    CountOnes,
    Max,
}

#[derive(Clone, Copy, Debug, PartialEq, Eq)]
pub enum CastKind {
    AsU32,
    ViaU64,
    ViaU8,
}

/// A value-namespace user item next to the generated item, as an
/// expression reads it.
#[derive(Clone, Copy, Debug, PartialEq, Eq)]
pub enum UseKind {
    Const,
    Static,
    ConstFn,
    Fn,
    Macro,
}

#[derive(Clone, Debug, PartialEq)]
pub enum Expr {
    Lit(u32, u8),
    /// A neighbor (by index into the pair's neighbors), with how it is read.
    Use(usize, UseKind),
    Bin(BinOp, Box<Expr>, Box<Expr>),
    Cast(Box<Expr>, CastKind),
    Paren(Box<Expr>),
    Block(Box<Expr>),
    LetBlock(Box<Expr>),
    Unsafe(Box<Expr>),
    /// `if c > k { a } else { b }`
    If(Box<Expr>, u32, Box<Expr>, Box<Expr>),
    /// `match s { k => a, _ => b }`
    Match(Box<Expr>, u32, Box<Expr>, Box<Expr>),
    Loop(Box<Expr>, bool),
    LabeledBlock(Box<Expr>),
    While(Box<Expr>),
    ConstBlock(Box<Expr>),
    Closure(Box<Expr>),
    ClosureArg(Box<Expr>),
    Method(Box<Expr>, Method),
    Field(Box<Expr>),
    Index(Box<Expr>),
    HelperMacro(Box<Expr>),
    Concat(Box<Expr>),
    VecIndex(Box<Expr>),
    Raw(Box<Expr>),
    Try(Box<Expr>),
    Deref(Box<Expr>),
    Range(Box<Expr>),
}

use Expr::*;

const LIMIT: u32 = 100_000;

impl Expr {
    pub fn children(&self) -> Vec<&Expr> {
        match self {
            Lit(..) | Use(..) => vec![],
            Bin(_, a, b) => vec![a, b],
            If(c, _, a, b) | Match(c, _, a, b) => vec![c, a, b],
            Cast(a, _)
            | Paren(a)
            | Block(a)
            | LetBlock(a)
            | Unsafe(a)
            | Loop(a, _)
            | LabeledBlock(a)
            | While(a)
            | ConstBlock(a)
            | Closure(a)
            | ClosureArg(a)
            | Method(a, _)
            | Field(a)
            | Index(a)
            | HelperMacro(a)
            | Concat(a)
            | VecIndex(a)
            | Raw(a)
            | Try(a)
            | Deref(a)
            | Range(a) => vec![a],
        }
    }

    fn children_mut(&mut self) -> Vec<&mut Expr> {
        match self {
            Lit(..) | Use(..) => vec![],
            Bin(_, a, b) => vec![a, b],
            If(c, _, a, b) | Match(c, _, a, b) => vec![c, a, b],
            Cast(a, _)
            | Paren(a)
            | Block(a)
            | LetBlock(a)
            | Unsafe(a)
            | Loop(a, _)
            | LabeledBlock(a)
            | While(a)
            | ConstBlock(a)
            | Closure(a)
            | ClosureArg(a)
            | Method(a, _)
            | Field(a)
            | Index(a)
            | HelperMacro(a)
            | Concat(a)
            | VecIndex(a)
            | Raw(a)
            | Try(a)
            | Deref(a)
            | Range(a) => vec![a],
        }
    }

    pub fn value(&self) -> u32 {
        match self {
            Lit(v, _) => *v,
            Use(_, UseKind::Macro) => 8,
            Use(..) => 7,
            Bin(op, a, b) => {
                let (a, b) = (a.value(), b.value());
                match op {
                    BinOp::Add => a + b,
                    BinOp::Sub => a - b,
                    BinOp::Mul => a * b,
                    BinOp::Div => a / b,
                    BinOp::Rem => a % b,
                    BinOp::And => a & b,
                    BinOp::Or => a | b,
                    BinOp::Xor => a ^ b,
                    BinOp::Shl => a << b,
                }
            }
            Cast(a, CastKind::ViaU8) => a.value() & 0xff,
            Cast(a, _)
            | Paren(a)
            | Block(a)
            | LetBlock(a)
            | Unsafe(a)
            | Loop(a, _)
            | LabeledBlock(a)
            | ConstBlock(a)
            | Closure(a)
            | Field(a)
            | Index(a)
            | VecIndex(a)
            | Raw(a)
            | Try(a)
            | Deref(a) => a.value(),
            While(a) => a.value() + 3,
            ClosureArg(a) => a.value() + 1,
            HelperMacro(a) => a.value() * 2,
            Concat(a) => a.value() + 3,
            Range(a) => 3 * a.value() + 3,
            If(c, k, a, b) => {
                if c.value() > *k {
                    a.value()
                } else {
                    b.value()
                }
            }
            Match(s, k, a, b) => {
                if s.value() == *k {
                    a.value()
                } else {
                    b.value()
                }
            }
            Method(a, m) => match m {
                Method::WrappingAdd => a.value() + 1,
                Method::Pow1 => a.value(),
                Method::CountOnes => a.value().count_ones(),
                Method::Max => a.value().max(2),
            },
        }
    }

    /// Whether a `static` initializer may hold it on a compiler that parses it.
    pub fn is_const(&self) -> bool {
        let own = match self {
            Use(_, k) => matches!(k, UseKind::Const | UseKind::ConstFn | UseKind::Macro),
            Closure(_) | ClosureArg(_) | VecIndex(_) | Raw(_) | Try(_) | Range(_) => false,
            Method(_, Method::Max) => false,
            _ => true,
        };
        own && self.children().iter().all(|c| c.is_const())
    }

    /// Whether `&e` is promoted to a `'static` borrow in a function body.
    pub fn is_promotable(&self) -> bool {
        match self {
            Lit(..) | Use(_, UseKind::Const) => true,
            Bin(op, a, b) => !matches!(op, BinOp::Div | BinOp::Rem) && a.is_promotable() && b.is_promotable(),
            Cast(a, _) | Paren(a) => a.is_promotable(),
            _ => false,
        }
    }

    pub fn needs_std(&self) -> bool {
        matches!(self, VecIndex(_)) || self.children().iter().any(|c| c.needs_std())
    }

    pub fn needs_helper_id(&self) -> bool {
        matches!(self, Unsafe(_)) || self.children().iter().any(|c| c.needs_helper_id())
    }

    pub fn needs_helper_macro(&self) -> bool {
        matches!(self, HelperMacro(_)) || self.children().iter().any(|c| c.needs_helper_macro())
    }

    pub fn min_version(&self) -> Version {
        let own = match self {
            LabeledBlock(_) => (1, 65),
            ConstBlock(_) => (1, 79),
            Raw(_) => (1, 82),
            _ => (1, 0),
        };
        self.children().iter().map(|c| c.min_version()).fold(own, std::cmp::max)
    }

    pub fn uses(&self, out: &mut Vec<usize>) {
        if let Use(i, _) = self {
            out.push(*i);
        }
        for c in self.children() {
            c.uses(out);
        }
    }

    /// After neighbor `removed` is dropped: its reads become the literal
    /// they read, later indices move down.
    pub fn forget_neighbor(&mut self, removed: usize) {
        if let Use(i, k) = self {
            if *i == removed {
                *self = Lit(if *k == UseKind::Macro { 8 } else { 7 }, 0);
            } else if *i > removed {
                *i -= 1;
            }
            return;
        }
        for c in self.children_mut() {
            c.forget_neighbor(removed);
        }
    }

    pub fn size(&self) -> usize {
        1 + self.children().iter().map(|c| c.size()).sum::<usize>()
    }

    /// Smaller expressions for the shrinker: each child in the node's
    /// place, the node with a child made smaller, a literal.
    pub fn simpler(&self) -> Vec<Expr> {
        let mut out = Vec::new();
        if !matches!(self, Lit(..)) {
            out.push(Lit(self.value().min(9), 0));
        }
        for c in self.children() {
            if !self.child_must_stay(c) {
                out.push(c.clone());
            }
        }
        let n = self.children().len();
        for k in 0..n {
            let child = self.children()[k].clone();
            for smaller in child.simpler() {
                let mut copy = self.clone();
                *copy.children_mut()[k] = smaller;
                if copy.valid() {
                    out.push(copy);
                }
            }
        }
        out.retain(|e| e.valid());
        out
    }

    /// A child that the node's value does not come from (a condition, a
    /// scrutinee) is not offered alone in its place.
    fn child_must_stay(&self, c: &Expr) -> bool {
        match self {
            If(cond, ..) | Match(cond, ..) => std::ptr::eq(cond.as_ref(), c),
            _ => false,
        }
    }

    /// The arithmetic stays defined after a child was replaced.
    fn valid(&self) -> bool {
        let ok = match self {
            Bin(op, a, b) => {
                let (a, b) = (a.value() as u64, b.value() as u64);
                match op {
                    BinOp::Sub => a >= b,
                    BinOp::Mul => a * b <= LIMIT as u64,
                    BinOp::Div | BinOp::Rem => b != 0,
                    BinOp::Shl => b < 8 && (a << b) <= LIMIT as u64,
                    _ => true,
                }
            }
            _ => true,
        };
        ok && self.children().iter().all(|c| c.valid()) && self.value() <= LIMIT * 4
    }

    /// Whether its text starts with a block-like expression, which at the
    /// start of a block body would end there as a statement (`{ 5 } + 1`).
    pub fn begins_block_like(&self) -> bool {
        match self {
            Bin(_, a, _) | Cast(a, _) | Method(a, _) => a.is_block_like() || a.begins_block_like(),
            _ => self.is_block_like(),
        }
    }

    /// Whether its text starts with a labeled loop or block.
    pub fn begins_labeled(&self) -> bool {
        match self {
            Loop(_, true) | LabeledBlock(_) => true,
            Bin(_, a, _) | Cast(a, _) | Method(a, _) => a.begins_labeled(),
            _ => false,
        }
    }

    pub fn is_block_like(&self) -> bool {
        matches!(
            self,
            Block(_)
                | LetBlock(_)
                | Unsafe(_)
                | If(..)
                | Match(..)
                | Loop(..)
                | LabeledBlock(_)
                | While(_)
                | ConstBlock(_)
                | Raw(_)
        )
    }
}

// ---------------------------------------------------------------------------
// Generation.

pub struct ExprGen<'a> {
    pub rng: &'a mut Rng,
    pub lang: Lang,
    pub std: bool,
    /// Value-namespace neighbors that may be read: (index, how).
    pub uses: Vec<(usize, UseKind)>,
}

impl ExprGen<'_> {
    pub fn expr(&mut self, depth: u32) -> Expr {
        if depth == 0 || self.rng.chance(20) {
            return self.leaf();
        }
        let d = depth - 1;
        loop {
            let e = match self.rng.below(26) {
                0..=4 => {
                    let op = *self.rng.pick(&[
                        BinOp::Add,
                        BinOp::Add,
                        BinOp::Sub,
                        BinOp::Mul,
                        BinOp::Div,
                        BinOp::Rem,
                        BinOp::And,
                        BinOp::Or,
                        BinOp::Xor,
                        BinOp::Shl,
                    ]);
                    let a = self.expr(d);
                    let b = match op {
                        BinOp::Div | BinOp::Rem => Lit(1 + self.rng.below(9) as u32, 0),
                        BinOp::Shl => Lit(self.rng.below(3) as u32, 0),
                        _ => self.expr(d),
                    };
                    let e = Bin(op, Box::new(a.clone()), Box::new(b.clone()));
                    if e.valid() {
                        e
                    } else {
                        Bin(BinOp::Add, Box::new(a), Box::new(b))
                    }
                }
                5 => {
                    Cast(Box::new(self.expr(d)), *self.rng.pick(&[CastKind::AsU32, CastKind::ViaU64, CastKind::ViaU8]))
                }
                6 => Block(Box::new(self.expr(d))),
                7 => LetBlock(Box::new(self.expr(d))),
                8 => Unsafe(Box::new(self.expr(d))),
                9 => {
                    let c = self.expr(d);
                    let k = if self.rng.chance(50) { c.value() } else { self.rng.below(20) as u32 };
                    If(Box::new(c), k, Box::new(self.expr(d)), Box::new(self.expr(d)))
                }
                10 => {
                    let s = self.expr(d);
                    let k = if self.rng.chance(50) { s.value() } else { self.rng.below(20) as u32 };
                    Match(Box::new(s), k, Box::new(self.expr(d)), Box::new(self.expr(d)))
                }
                11 => Loop(Box::new(self.expr(d)), self.rng.chance(40)),
                12 => LabeledBlock(Box::new(self.expr(d))),
                13 => While(Box::new(self.expr(d))),
                14 => ConstBlock(Box::new(self.expr(d))),
                15 => Closure(Box::new(self.expr(d))),
                16 => ClosureArg(Box::new(self.expr(d))),
                17 => Method(
                    Box::new(self.expr(d)),
                    *self.rng.pick(&[Method::WrappingAdd, Method::Pow1, Method::CountOnes, Method::Max]),
                ),
                18 => Field(Box::new(self.expr(d))),
                19 => Index(Box::new(self.expr(d))),
                20 => HelperMacro(Box::new(self.expr(d))),
                21 => Concat(Box::new(self.expr(d))),
                22 => VecIndex(Box::new(self.expr(d))),
                23 => Raw(Box::new(self.expr(d))),
                24 => Try(Box::new(self.expr(d))),
                _ => {
                    if self.rng.chance(50) {
                        Deref(Box::new(self.expr(d)))
                    } else if self.rng.chance(30) {
                        Paren(Box::new(self.expr(d)))
                    } else {
                        Range(Box::new(self.expr(d)))
                    }
                }
            };
            if !self.allowed(&e) {
                continue;
            }
            return e;
        }
    }

    fn allowed(&self, e: &Expr) -> bool {
        if !self.lang.has(e.min_version()) || (!self.std && e.needs_std()) || !e.valid() {
            return false;
        }
        // `const { }` may only hold what a constant may.
        if let ConstBlock(a) = e {
            return a.is_const();
        }
        true
    }

    fn leaf(&mut self) -> Expr {
        if !self.uses.is_empty() && self.rng.chance(30) {
            let (i, k) = *self.rng.pick(&self.uses);
            return Use(i, k);
        }
        Lit(self.rng.below(20) as u32, self.rng.below(4) as u8)
    }

    /// Makes sure every listed neighbor is read at least once.
    pub fn with_uses(&mut self, mut e: Expr, wanted: &[(usize, UseKind)]) -> Expr {
        let mut seen = Vec::new();
        e.uses(&mut seen);
        for &(i, k) in wanted {
            if !seen.contains(&i) {
                e = Bin(BinOp::Add, Box::new(e), Box::new(Use(i, k)));
            }
        }
        e
    }
}

/// Puts a block-like expression first with an operator after it, the way
/// `unsafe { *p } + 1`, `match k { ... }.count_ones()`, `{ 5 } as u32` or
/// `loop { break 7 } - 1` read.
pub fn lead(rng: &mut Rng, lang: Lang, e: Expr) -> Expr {
    let v = e.value();
    let boxed = Box::new(e);
    let block = match rng.below(if lang.has((1, 79)) { 9 } else { 8 }) {
        0 => Block(boxed),
        1 => Unsafe(boxed),
        2 => If(Box::new(Lit(1, 0)), 0, boxed, Box::new(Lit(v, 0))),
        3 => Match(Box::new(Lit(0, 0)), 0, boxed, Box::new(Lit(v, 0))),
        4 => Loop(boxed, rng.chance(30)),
        5 => While(boxed),
        6 => LetBlock(boxed),
        7 if lang.has((1, 65)) => LabeledBlock(boxed),
        _ if lang.has((1, 79)) && boxed.is_const() => ConstBlock(boxed),
        _ => Block(boxed),
    };
    let block = Box::new(block);
    match rng.below(5) {
        0 => Bin(BinOp::Add, block, Box::new(Lit(1, 0))),
        1 => Bin(BinOp::Mul, block, Box::new(Lit(2, 0))),
        2 => Cast(block, CastKind::AsU32),
        3 => Method(block, Method::CountOnes),
        _ => {
            if v >= 1 {
                Bin(BinOp::Sub, block, Box::new(Lit(1, 0)))
            } else {
                Bin(BinOp::Or, block, Box::new(Lit(1, 0)))
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Rendering, with the fewest parentheses Rust's grammar needs: a
// block-like operand stays bare where an expression may begin with it.

/// Binding strength: higher binds tighter.
fn prec(e: &Expr) -> u8 {
    match e {
        Bin(op, ..) => bin_prec(*op),
        Concat(_) => bin_prec(BinOp::Add),
        Cast(..) => 9,
        Deref(_) => 10,
        _ => 11,
    }
}

fn bin_prec(op: BinOp) -> u8 {
    match op {
        BinOp::Or => 3,
        BinOp::Xor => 4,
        BinOp::And => 5,
        BinOp::Shl => 6,
        BinOp::Add | BinOp::Sub => 7,
        BinOp::Mul | BinOp::Div | BinOp::Rem => 8,
    }
}

fn op_text(op: BinOp) -> &'static str {
    match op {
        BinOp::Add => "+",
        BinOp::Sub => "-",
        BinOp::Mul => "*",
        BinOp::Div => "/",
        BinOp::Rem => "%",
        BinOp::And => "&",
        BinOp::Or => "|",
        BinOp::Xor => "^",
        BinOp::Shl => "<<",
    }
}

/// How a neighbor is named in the rendered text.
pub trait Names {
    fn neighbor(&self, i: usize) -> String;
    /// `::std` or `::core`: the prefix of absolute paths.
    fn core(&self) -> &str;
    /// Whether the std prelude is in scope (not in `#![no_implicit_prelude]`
    /// modules, where trait methods are called by path).
    fn prelude(&self) -> bool;
}

pub fn render(e: &Expr, names: &dyn Names) -> String {
    render_in(e, names, false)
}

/// `typed`: the value is a method's receiver, whose literals need a suffix
/// (`{ 5 }.pow(1)` is ambiguous, `{ 5u32 }.pow(1)` is not).
fn render_in(e: &Expr, names: &dyn Names, typed: bool) -> String {
    let c = names.core();
    let sub = |x: &Expr| render_in(x, names, typed);
    // What opens a block body or a match arm: parenthesized where it begins
    // block-like and goes on (`{ 5 } + 1`), as a user writes it, so that
    // both programs mean the same.
    let body = |x: &Expr| {
        if x.begins_block_like() && !x.is_block_like() {
            format!("({})", sub(x))
        } else {
            sub(x)
        }
    };
    // At least `min` binding strength, else parenthesized.
    let at = |x: &Expr, min: u8| if prec(x) >= min { sub(x) } else { format!("({})", sub(x)) };
    // A condition or scrutinee: arithmetic binds tighter than `>` and needs
    // no parentheses; a block-like or cast operand gets them.
    let plain = |x: &Expr| {
        if x.is_block_like() || matches!(x, Cast(..)) {
            format!("({})", sub(x))
        } else {
            sub(x)
        }
    };
    // A labeled expression after `break` needs parentheses.
    let brk = |x: &Expr| {
        if matches!(x, Loop(_, true) | LabeledBlock(_))
            || matches!(x, Bin(..) | Cast(..) | Method(..) if x.begins_labeled())
        {
            format!("({})", sub(x))
        } else {
            sub(x)
        }
    };
    match e {
        Lit(v, style) => match style {
            1 => format!("{v}u32"),
            2 => format!("{v:#x}{}", if typed { "u32" } else { "" }),
            3 if *v >= 10 => format!("{}_{}{}", v / 10, v % 10, if typed { "u32" } else { "" }),
            _ if typed => format!("{v}u32"),
            _ => v.to_string(),
        },
        Use(i, k) => {
            let n = names.neighbor(*i);
            match k {
                UseKind::Const | UseKind::Static => n,
                UseKind::ConstFn | UseKind::Fn => format!("{n}()"),
                UseKind::Macro => format!("{n}!(7)"),
            }
        }
        Bin(op, a, b) => {
            let p = bin_prec(*op);
            let left = if *op == BinOp::Shl && matches!(**a, Cast(..)) { format!("({})", sub(a)) } else { at(a, p) };
            format!("{left} {} {}", op_text(*op), at(b, p + 1))
        }
        Cast(a, k) => {
            let inner = at(a, 9);
            match k {
                CastKind::AsU32 => format!("{inner} as u32"),
                CastKind::ViaU64 => format!("{inner} as u64 as u32"),
                CastKind::ViaU8 => format!("{inner} as u8 as u32"),
            }
        }
        Paren(a) => format!("({})", sub(a)),
        Block(a) => format!("{{ {} }}", body(a)),
        LetBlock(a) => format!("{{ let v = {}; v }}", sub(a)),
        Unsafe(a) => format!("unsafe {{ oracle_id({}) }}", sub(a)),
        If(cond, k, a, b) => format!("if {} > {k} {{ {} }} else {{ {} }}", plain(cond), body(a), body(b)),
        // An arm's body ends at a block-like expression, as a statement does.
        Match(s, k, a, b) => format!("match {} {{ {k} => {}, _ => {} }}", plain(s), body(a), body(b)),
        Loop(a, false) => format!("loop {{ break {} }}", brk(a)),
        Loop(a, true) => format!("'l: loop {{ break 'l {} }}", brk(a)),
        LabeledBlock(a) => format!("'b: {{ break 'b {} }}", brk(a)),
        While(a) => format!("{{ let mut i = 0u32; while i < 3 {{ i += 1; }} i + {} }}", at(a, 8)),
        ConstBlock(a) => format!("const {{ {} }}", body(a)),
        Closure(a) => format!("(|| {})()", sub(a)),
        ClosureArg(a) => format!("(|x: u32| x + 1)({})", sub(a)),
        Method(a, m) => {
            let recv = match &**a {
                Lit(v, _) => format!("{v}u32"),
                other if prec(other) >= 11 => render_in(other, names, true),
                other => format!("({})", render_in(other, names, true)),
            };
            match m {
                Method::WrappingAdd => format!("{recv}.wrapping_add(1)"),
                Method::Pow1 => format!("{recv}.pow(1)"),
                Method::CountOnes => format!("{recv}.count_ones()"),
                Method::Max if names.prelude() => format!("{recv}.max(2)"),
                Method::Max => format!("{c}::cmp::Ord::max({}, 2)", render_in(a, names, true)),
            }
        }
        Field(a) => format!("({}, 0u32).0", sub(a)),
        Index(a) => format!("[{}, 1, 2][0]", sub(a)),
        HelperMacro(a) => format!("oracle_twice!({})", sub(a)),
        Concat(a) => format!("{c}::concat!(\"ab\", \"c\").len() as u32 + {}", at(a, 8)),
        VecIndex(a) => format!("::std::vec![{}, 1][0]", sub(a)),
        Raw(a) => format!("{{ let x = {}; unsafe {{ *&raw const x }} }}", sub(a)),
        Try(a) => format!(
            "(|| -> {c}::option::Option<u32> {{ {c}::option::Option::Some({c}::option::Option::Some({})?) }})().unwrap_or(0)",
            sub(a)
        ),
        Deref(a) => format!("*&{}", at(a, 10)),
        Range(a) if names.prelude() => format!("(0..3u32).map(|i| i + {}).sum::<u32>()", at(a, 8)),
        Range(a) => {
            format!("{c}::iter::Iterator::sum::<u32>({c}::iter::Iterator::map(0..3u32, |i| i + {}))", at(a, 8))
        }
    }
}
