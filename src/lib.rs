#![doc = include_str!("../README.md")]

// This crate is glue: it flattens the item's tokens into plain records,
// makes one call into the C++ core, and rebuilds the records it gets back
// as a token stream. Every decision is the core's.

extern crate proc_macro;

use proc_macro::{Delimiter, Group, Ident, Literal, Punct, Spacing, Span, TokenStream, TokenTree};
use std::os::raw::c_void;

/// Runs a function, or computes a `static`'s value, when the executable or
/// shared library that contains it is loaded (for an executable: before
/// `main`).
///
/// ```
/// use std::sync::atomic::{AtomicBool, Ordering};
/// use welm::welm;
///
/// static BOOTED: AtomicBool = AtomicBool::new(false);
///
/// #[welm]
/// fn boot() {
///     BOOTED.store(true, Ordering::SeqCst);
/// }
///
/// #[welm]
/// static PRIMES: Vec<u32> = vec![2, 3, 5, 7];
///
/// fn main() {
///     assert!(BOOTED.load(Ordering::SeqCst), "boot ran before main");
///     assert_eq!(PRIMES.len(), 4);
///     assert_eq!(PRIMES[2], 5);
/// }
/// ```
///
/// The function stays an ordinary function: private, without parameters or
/// return type. The static is read through its own name, which dereferences
/// to the value. What is kept, what is dropped, the order constructors run
/// in and the other limits: [`#[welm]` on functions](crate#welm-on-functions)
/// and [`#[welm]` on statics](crate#welm-on-statics). With the Cargo feature
/// `used_linker` the registration of a function is kept from the linker too
/// ([Feature `used_linker`](crate#feature-used_linker)).
///
/// # Refused items
///
/// Each of these stops with a compile error; the messages are listed in the
/// sections linked above. A public function:
///
/// ```compile_fail
/// use welm::welm;
///
/// #[welm]
/// pub fn boot() {}
/// # fn main() {}
/// ```
///
/// A function with parameters, or with a return type:
///
/// ```compile_fail
/// use welm::welm;
///
/// #[welm]
/// fn boot(verbose: bool) {}
/// # fn main() {}
/// ```
///
/// ```compile_fail
/// use welm::welm;
///
/// #[welm]
/// fn boot() -> bool {
///     true
/// }
/// # fn main() {}
/// ```
///
/// A `static mut`, or a static with `#[no_mangle]`:
///
/// ```compile_fail
/// use welm::welm;
///
/// #[welm]
/// static mut COUNT: u32 = 0;
/// # fn main() {}
/// ```
///
/// ```compile_fail
/// use welm::welm;
///
/// #[welm]
/// #[no_mangle]
/// static COUNT: u32 = 0;
/// # fn main() {}
/// ```
///
/// Any other item, such as a struct:
///
/// ```compile_fail
/// use welm::welm;
///
/// #[welm]
/// struct Config;
/// # fn main() {}
/// ```
///
/// # A static that borrows a temporary
///
/// The initializer runs inside a function, so a temporary it borrows does not
/// live on as it would in a plain static:
///
/// ```compile_fail,E0716
/// use welm::welm;
///
/// #[welm]
/// static NAME: &String = &String::new();
/// # fn main() {}
/// ```
///
/// Store the owned value, or leak it:
///
/// ```
/// use welm::welm;
///
/// #[welm]
/// static NAME: String = String::from("welm");
///
/// #[welm]
/// static LEAKED: &String = Box::leak(Box::new(String::from("welm")));
///
/// fn main() {
///     assert_eq!(*NAME, "welm");
///     assert_eq!(*LEAKED, "welm");
/// }
/// ```
#[proc_macro_attribute]
pub fn welm(_attr: TokenStream, item: TokenStream) -> TokenStream {
    expand(MACRO_WELM, item)
}

/// Runs a function when the process exits (after `main` returns, or on
/// `std::process::exit`), or when the shared library that contains it is
/// unloaded.
///
/// ```
/// use welm::zarn;
///
/// #[zarn]
/// fn goodbye() {
///     println!("runs after main returns");
/// }
///
/// fn main() {
///     println!("main");
/// }
/// ```
///
/// The function stays an ordinary function, private, without parameters or
/// return type. When it runs, in which order exit functions run, and the
/// other limits: [`#[zarn]`](crate#zarn).
///
/// # Refused items
///
/// Each of these stops with a compile error. A public function, a function
/// with parameters or with a return type, as for `#[welm]` (the messages say
/// `#[zarn]`):
///
/// ```compile_fail
/// use welm::zarn;
///
/// #[zarn]
/// pub fn goodbye() {}
/// # fn main() {}
/// ```
///
/// ```compile_fail
/// use welm::zarn;
///
/// #[zarn]
/// fn goodbye(code: i32) {}
/// # fn main() {}
/// ```
///
/// ```compile_fail
/// use welm::zarn;
///
/// #[zarn]
/// fn goodbye() -> bool {
///     true
/// }
/// # fn main() {}
/// ```
///
/// Anything that is not a function, such as a static, does not parse:
///
/// ```compile_fail
/// use welm::zarn;
///
/// #[zarn]
/// static GOODBYE: u32 = 0;
/// # fn main() {}
/// ```
///
/// A function declared inside a function body cannot be reached by the
/// generated code (its `use super::goodbye;` finds no `goodbye`):
///
/// ```compile_fail,E0432
/// use welm::zarn;
///
/// fn main() {
///     #[zarn]
///     fn goodbye() {}
/// }
/// ```
#[proc_macro_attribute]
pub fn zarn(_attr: TokenStream, item: TokenStream) -> TokenStream {
    expand(MACRO_ZARN, item)
}

const MACRO_WELM: u32 = 0;
const MACRO_ZARN: u32 = 1;
const OPTION_USED_LINKER: u32 = 1;
const STATUS_ABORTED: i32 = 2;
const FLAG_RAW: u8 = 1;
const FLAG_VERBATIM: u8 = 2;
const KIND_IDENT: u8 = 0;
const KIND_PUNCT: u8 = 1;
const KIND_LITERAL: u8 = 2;
const KIND_GROUP: u8 = 3;
const KIND_TEXT: u8 = 4;
const ORIGIN_CALL_SITE: u8 = 0;
const ORIGIN_INPUT: u8 = 1;
const ORIGIN_INPUT_SPAN: u8 = 2;

#[repr(C)]
#[derive(Clone, Copy, Default)]
struct Record {
    kind: u8,
    delimiter: u8,
    spacing: u8,
    flags: u8,
    origin: u8,
    reserved: [u8; 3],
    source: u32,
    end: u32,
    text_offset: u32,
    text_len: u32,
}

#[repr(C)]
struct Output {
    status: i32,
    tokens: *const Record,
    token_count: usize,
    text: *const u8,
    text_len: usize,
    owner: *mut c_void,
}

extern "C" {
    fn welm_expand(
        macro_name: u32,
        options: u32,
        tokens: *const Record,
        token_count: usize,
        text: *const u8,
        text_len: usize,
        out: *mut Output,
    );
    fn welm_output_free(out: *mut Output);
}

fn expand(macro_name: u32, item: TokenStream) -> TokenStream {
    let input = Input::flatten(item);
    let options = if cfg!(feature = "used_linker") { OPTION_USED_LINKER } else { 0 };
    let mut out = Output {
        status: 0,
        tokens: std::ptr::null(),
        token_count: 0,
        text: std::ptr::null(),
        text_len: 0,
        owner: std::ptr::null_mut(),
    };
    // SAFETY: the records and the text outlive the call; `out` is released
    // below, after its records have been read.
    unsafe {
        welm_expand(
            macro_name,
            options,
            input.records.as_ptr(),
            input.records.len(),
            input.text.as_ptr(),
            input.text.len(),
            &mut out,
        );
    }
    // SAFETY: the core returns `text_len` bytes of text at `text`.
    let text = unsafe { slice(out.text, out.text_len) };
    let result = if out.status == STATUS_ABORTED {
        Err(String::from_utf8_lossy(text).into_owned())
    } else {
        // SAFETY: the core returns `token_count` records at `tokens`.
        let records = unsafe { slice(out.tokens, out.token_count) };
        Ok(input.rebuild(records, text))
    };
    // SAFETY: `out` was filled by welm_expand and is freed once.
    unsafe { welm_output_free(&mut out) };
    match result {
        Ok(tokens) => tokens,
        Err(message) => panic!("{}", message),
    }
}

/// # Safety
/// `ptr` points at `len` initialised values that outlive `'a` (or `len` is 0).
unsafe fn slice<'a, T>(ptr: *const T, len: usize) -> &'a [T] {
    if len == 0 {
        &[]
    } else {
        std::slice::from_raw_parts(ptr, len)
    }
}

/// The item's token trees in one flat list, the records the core reads,
/// and their texts.
struct Input {
    trees: Vec<TokenTree>,
    records: Vec<Record>,
    text: String,
}

impl Input {
    fn flatten(stream: TokenStream) -> Input {
        let mut input = Input { trees: Vec::new(), records: Vec::new(), text: String::new() };
        // An explicit stack rather than recursion: nesting may be deep.
        let mut stack = vec![(stream.into_iter(), usize::MAX)];
        while let Some((iter, _)) = stack.last_mut() {
            let tree = match iter.next() {
                Some(tree) => tree,
                None => {
                    let (_, group) = stack.pop().unwrap();
                    if group != usize::MAX {
                        input.records[group].end = offset(input.records.len());
                    }
                    continue;
                }
            };
            let mut record = Record::default();
            let start = input.text.len();
            match &tree {
                TokenTree::Group(group) => {
                    record.kind = KIND_GROUP;
                    record.delimiter = match group.delimiter() {
                        Delimiter::Parenthesis => 0,
                        Delimiter::Brace => 1,
                        Delimiter::Bracket => 2,
                        Delimiter::None => 3,
                    };
                    stack.push((group.stream().into_iter(), input.records.len()));
                }
                TokenTree::Ident(ident) => {
                    record.kind = KIND_IDENT;
                    let name = ident.to_string();
                    match name.strip_prefix("r#") {
                        Some(raw) => {
                            record.flags = FLAG_RAW;
                            input.text.push_str(raw);
                        }
                        None => input.text.push_str(&name),
                    }
                }
                TokenTree::Punct(punct) => {
                    record.kind = KIND_PUNCT;
                    record.spacing = (punct.spacing() == Spacing::Joint) as u8;
                    input.text.push(punct.as_char());
                }
                TokenTree::Literal(literal) => {
                    record.kind = KIND_LITERAL;
                    input.text.push_str(&literal.to_string());
                }
            }
            record.text_offset = offset(start);
            record.text_len = offset(input.text.len() - start);
            input.records.push(record);
            input.trees.push(tree);
        }
        input
    }

    fn span_of(&self, record: &Record) -> Span {
        if record.origin == ORIGIN_CALL_SITE {
            return Span::call_site();
        }
        let source = self.trees[record.source as usize].span();
        match record.origin {
            ORIGIN_INPUT | ORIGIN_INPUT_SPAN => source,
            _ => source.resolved_at(Span::call_site()),
        }
    }

    fn rebuild(&self, records: &[Record], text: &[u8]) -> TokenStream {
        // The groups being rebuilt, innermost last; the bottom level is the
        // whole output.
        let mut stack = vec![Level::new(usize::MAX, usize::MAX)];
        for (i, record) in records.iter().enumerate() {
            close_groups(&mut stack, records, i, self);
            let level = stack.last_mut().unwrap();
            if record.origin == ORIGIN_INPUT && (record.kind != KIND_GROUP || record.flags & FLAG_VERBATIM != 0) {
                level.trees.push(self.trees[record.source as usize].clone());
                continue;
            }
            if record.kind == KIND_GROUP {
                stack.push(Level::new(record.end as usize, i));
                continue;
            }
            let text = std::str::from_utf8(&text[record.text_offset as usize..(record.text_offset + record.text_len) as usize])
                .expect("welm: the core returned a text that is not UTF-8");
            if record.kind == KIND_TEXT {
                let stream: TokenStream =
                    text.parse().unwrap_or_else(|_| panic!("welm: the core wrote tokens that do not lex: {text}"));
                level.push_stream(stream);
            } else {
                level.trees.push(self.leaf(record, text));
            }
        }
        close_groups(&mut stack, records, records.len(), self);
        stack.pop().unwrap().finish()
    }

    fn leaf(&self, record: &Record, text: &str) -> TokenTree {
        let span = self.span_of(record);
        match record.kind {
            KIND_IDENT if record.flags & FLAG_RAW != 0 => Ident::new_raw(text, span).into(),
            KIND_IDENT => Ident::new(text, span).into(),
            KIND_PUNCT => {
                let spacing = if record.spacing == 1 { Spacing::Joint } else { Spacing::Alone };
                let mut punct = Punct::new(text.chars().next().unwrap_or('?'), spacing);
                punct.set_span(span);
                punct.into()
            }
            _ => {
                let mut literal = literal(text);
                literal.set_span(span);
                literal.into()
            }
        }
    }
}

/// One group being rebuilt: the record that opened it, where it ends, and
/// what it holds so far, as trees and as whole streams parsed from text.
struct Level {
    end: usize,
    record: usize,
    trees: Vec<TokenTree>,
    streams: Vec<TokenStream>,
}

impl Level {
    fn new(end: usize, record: usize) -> Level {
        Level { end, record, trees: Vec::new(), streams: Vec::new() }
    }

    fn push_stream(&mut self, stream: TokenStream) {
        if !self.trees.is_empty() {
            self.streams.push(self.trees.drain(..).collect());
        }
        self.streams.push(stream);
    }

    fn finish(mut self) -> TokenStream {
        if self.streams.is_empty() {
            return self.trees.into_iter().collect();
        }
        if !self.trees.is_empty() {
            self.streams.push(self.trees.into_iter().collect());
        }
        if self.streams.len() == 1 {
            return self.streams.pop().unwrap();
        }
        self.streams.into_iter().collect()
    }
}

fn close_groups(stack: &mut Vec<Level>, records: &[Record], at: usize, input: &Input) {
    while stack.len() > 1 && stack.last().unwrap().end <= at {
        let level = stack.pop().unwrap();
        let record = &records[level.record];
        let delimiter = match record.delimiter {
            0 => Delimiter::Parenthesis,
            1 => Delimiter::Brace,
            2 => Delimiter::Bracket,
            _ => Delimiter::None,
        };
        let mut group = Group::new(delimiter, level.finish());
        group.set_span(input.span_of(record));
        stack.last_mut().unwrap().trees.push(group.into());
    }
}

/// A literal from its source text. The plain strings and integers the core
/// writes are made directly, which spares the compiler a round of lexing
/// for each.
fn literal(text: &str) -> Literal {
    let bytes = text.as_bytes();
    let plain_string = bytes.len() >= 2
        && bytes[0] == b'"'
        && bytes[bytes.len() - 1] == b'"'
        && !text[1..text.len() - 1].contains(['"', '\\']);
    if plain_string {
        return Literal::string(&text[1..text.len() - 1]);
    }
    if let Ok(n) = text.parse::<u64>() {
        return Literal::u64_unsuffixed(n);
    }
    text.parse().unwrap_or_else(|_| panic!("welm: the core wrote an invalid literal {text}"))
}

fn offset(n: usize) -> u32 {
    u32::try_from(n).unwrap_or_else(|_| panic!("welm: the item is too large (over 4 GiB of tokens)"))
}
