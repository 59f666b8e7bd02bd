// The README without its repository-only commands (build/docs.rs).
#![doc = include_str!(concat!(env!("OUT_DIR"), "/crate_docs.md"))]

// This crate is glue: it flattens the item's tokens into plain records,
// makes one call into the C++ core, and rebuilds the records it gets back
// as a token stream. Every decision is the core's. It never panics: a
// failure of its own or of the core is a compile error at the call site,
// which reaches the user also when the compiler runs the macro with
// `-C panic=abort`.

extern crate proc_macro;

use proc_macro::{Delimiter, Group, Ident, Literal, Punct, Spacing, Span, TokenStream, TokenTree};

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
/// `#[welm(priority = N)]`, with `N` from 101 to 65534, runs it in the order
/// of the numbers and before every constructor without a priority
/// ([Order: `priority`](crate#order-priority)); Apple targets refuse it.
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
/// The initializer runs inside a closure, so a temporary it borrows does not
/// live on as it would in a plain static:
///
/// ```compile_fail,E0515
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
pub fn welm(arguments: TokenStream, item: TokenStream) -> TokenStream {
    expand(abi::MACRO_WELM, arguments, item)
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
/// other limits: [`#[zarn]`](crate#zarn). `#[zarn(priority = N)]` registers
/// it at place `N` among the constructors, so exit functions with priorities
/// run in reverse order of their numbers
/// ([Order: `priority`](crate#order-priority)).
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
/// A function declared inside a function body is registered as well (the
/// registration stands next to it):
///
/// ```
/// use welm::zarn;
///
/// fn main() {
///     #[zarn]
///     fn goodbye() {}
/// }
/// ```
#[proc_macro_attribute]
pub fn zarn(arguments: TokenStream, item: TokenStream) -> TokenStream {
    expand(abi::MACRO_ZARN, arguments, item)
}

mod abi;

use abi::{Kind, Origin, Output, Record};

fn expand(macro_name: u32, arguments: TokenStream, item: TokenStream) -> TokenStream {
    call_core(macro_name, arguments, item).unwrap_or_else(|message| compile_error(&message))
}

/// The core's output for the item, or the message of what failed: the
/// core's internal error, or a record the glue cannot take.
fn call_core(macro_name: u32, arguments: TokenStream, item: TokenStream) -> Result<TokenStream, String> {
    // The item's records first, so that their indices are the same with or
    // without arguments; the arguments' follow.
    let mut input = Input { trees: Vec::new(), records: Vec::new(), text: String::new() };
    input.flatten(item)?;
    let item_count = input.records.len();
    input.flatten(arguments)?;
    let options = if cfg!(feature = "used_linker") { abi::OPTION_USED_LINKER } else { 0 };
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
        abi::welm_expand_with_arguments(
            macro_name,
            options,
            input.records.as_ptr(),
            input.records.len(),
            item_count,
            input.text.as_ptr(),
            input.text.len(),
            &mut out,
        );
    }
    // SAFETY: the core returns `text_len` bytes of text at `text`.
    let text = unsafe { slice(out.text, out.text_len) };
    let result = match abi::has_tokens(out.status) {
        // SAFETY: the core returns `token_count` records at `tokens`.
        Ok(true) => input.rebuild(unsafe { slice(out.tokens, out.token_count) }, text),
        Ok(false) => Err(String::from_utf8_lossy(text).into_owned()),
        Err(message) => Err(message),
    };
    // SAFETY: `out` was filled by welm_expand_with_arguments and is freed once.
    unsafe { abi::welm_output_free(&mut out) };
    result
}

/// `::core::compile_error! { "message" }` at the call site.
fn compile_error(message: &str) -> TokenStream {
    let mut tokens: Vec<TokenTree> = Vec::with_capacity(8);
    for name in ["core", "compile_error"] {
        tokens.push(TokenTree::Punct(Punct::new(':', Spacing::Joint)));
        tokens.push(TokenTree::Punct(Punct::new(':', Spacing::Alone)));
        tokens.push(TokenTree::Ident(Ident::new(name, Span::call_site())));
    }
    tokens.push(TokenTree::Punct(Punct::new('!', Spacing::Alone)));
    let message = TokenStream::from(TokenTree::Literal(Literal::string(message)));
    tokens.push(TokenTree::Group(Group::new(Delimiter::Brace, message)));
    tokens.into_iter().collect()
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
    /// Appends the stream's trees and records.
    fn flatten(&mut self, stream: TokenStream) -> Result<(), String> {
        let input = self;
        // An explicit stack rather than recursion: nesting may be deep.
        let mut stack = vec![(stream.into_iter(), usize::MAX)];
        while let Some((iter, group)) = stack.last_mut() {
            let tree = match iter.next() {
                Some(tree) => tree,
                None => {
                    if *group != usize::MAX {
                        input.records[*group].end = offset(input.records.len())?;
                    }
                    stack.pop();
                    continue;
                }
            };
            let mut record = Record::EMPTY;
            let start = input.text.len();
            match &tree {
                TokenTree::Group(group) => {
                    record.kind = abi::KIND_GROUP;
                    record.delimiter = abi::encode_delimiter(group.delimiter());
                    stack.push((group.stream().into_iter(), input.records.len()));
                }
                TokenTree::Ident(ident) => {
                    record.kind = abi::KIND_IDENT;
                    let name = ident.to_string();
                    match name.strip_prefix("r#") {
                        Some(raw) => {
                            record.flags = abi::FLAG_RAW;
                            input.text.push_str(raw);
                        }
                        None => input.text.push_str(&name),
                    }
                }
                TokenTree::Punct(punct) => {
                    record.kind = abi::KIND_PUNCT;
                    record.spacing = abi::encode_spacing(punct.spacing());
                    input.text.push(punct.as_char());
                }
                TokenTree::Literal(literal) => {
                    record.kind = abi::KIND_LITERAL;
                    input.text.push_str(&literal.to_string());
                }
            }
            record.text_offset = offset(start)?;
            record.text_len = offset(input.text.len() - start)?;
            input.records.push(record);
            input.trees.push(tree);
        }
        Ok(())
    }

    /// The input tree a record names.
    fn tree(&self, record: &Record) -> Result<&TokenTree, String> {
        match self.trees.get(record.source as usize) {
            Some(tree) => Ok(tree),
            None => {
                let (source, given) = (record.source.to_string(), self.trees.len().to_string());
                Err(abi::broken(&["a record of input token ", &source, ", past the ", &given, " it was given"]))
            }
        }
    }

    fn span_of(&self, record: &Record) -> Result<Span, String> {
        Ok(match record.origin()? {
            Origin::CallSite => Span::call_site(),
            Origin::Input | Origin::InputSpan => self.tree(record)?.span(),
            Origin::InputAtCallSite => self.tree(record)?.span().resolved_at(Span::call_site()),
        })
    }

    fn rebuild(&self, records: &[Record], text: &[u8]) -> Result<TokenStream, String> {
        // The groups being rebuilt, innermost last; the bottom level is the
        // whole output.
        let mut stack = vec![Level::new(usize::MAX, usize::MAX)];
        for (i, record) in records.iter().enumerate() {
            close_groups(&mut stack, records, i, self)?;
            let level = stack.last_mut().unwrap();
            let kind = record.kind()?;
            if matches!(record.origin()?, Origin::Input) && (!matches!(kind, Kind::Group) || record.is_verbatim()?) {
                level.trees.push(self.tree(record)?.clone());
                continue;
            }
            if matches!(kind, Kind::Group) {
                let end = record.group_end(i, level.end.min(records.len()))?;
                stack.push(Level::new(end, i));
                continue;
            }
            let text = record.text(text)?;
            if matches!(kind, Kind::Text) {
                match text.parse() {
                    Ok(stream) => level.push_stream(stream),
                    Err(_) => return Err(String::from("welm: the core wrote tokens that do not lex: ") + text),
                }
            } else {
                level.trees.push(self.leaf(kind, record, text)?);
            }
        }
        close_groups(&mut stack, records, records.len(), self)?;
        Ok(stack.pop().unwrap().finish())
    }

    fn leaf(&self, kind: Kind, record: &Record, text: &str) -> Result<TokenTree, String> {
        let span = self.span_of(record)?;
        Ok(match kind {
            Kind::Ident if record.is_raw()? => TokenTree::Ident(Ident::new_raw(text, span)),
            Kind::Ident => TokenTree::Ident(Ident::new(text, span)),
            Kind::Punct => {
                let mut punct = Punct::new(abi::punct_char(text)?, record.spacing()?);
                punct.set_span(span);
                TokenTree::Punct(punct)
            }
            Kind::Literal => {
                let mut literal = literal(text)?;
                literal.set_span(span);
                TokenTree::Literal(literal)
            }
            Kind::Group | Kind::Text => return Err("welm: groups and text records are not leaves".to_string()),
        })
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
            // Taken whole rather than drained: one `collect` for every
            // run of trees is one less generic instance to compile.
            self.streams.push(std::mem::take(&mut self.trees).into_iter().collect());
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

fn close_groups(stack: &mut Vec<Level>, records: &[Record], at: usize, input: &Input) -> Result<(), String> {
    while stack.len() > 1 && stack.last().unwrap().end <= at {
        let level = stack.pop().unwrap();
        let record = &records[level.record];
        let mut group = Group::new(record.delimiter()?, level.finish());
        group.set_span(input.span_of(record)?);
        stack.last_mut().unwrap().trees.push(TokenTree::Group(group));
    }
    Ok(())
}

/// A literal from its source text. The plain strings and integers the core
/// writes are made directly, which spares the compiler a round of lexing
/// for each.
fn literal(text: &str) -> Result<Literal, String> {
    let bytes = text.as_bytes();
    if bytes.len() >= 2 && bytes[0] == b'"' && bytes[bytes.len() - 1] == b'"' {
        let inner = &bytes[1..bytes.len() - 1];
        let mut plain = true;
        for &byte in inner {
            plain &= byte != b'"' && byte != b'\\';
        }
        if plain {
            return Ok(Literal::string(&text[1..text.len() - 1]));
        }
    }
    if let Some(n) = decimal(bytes) {
        return Ok(Literal::u64_unsuffixed(n));
    }
    match text.parse() {
        Ok(literal) => Ok(literal),
        Err(_) => Err(String::from("welm: the core wrote an invalid literal ") + text),
    }
}

/// The value of a decimal integer of only digits that fits in a u64.
fn decimal(bytes: &[u8]) -> Option<u64> {
    if bytes.is_empty() {
        return None;
    }
    let mut n: u64 = 0;
    for &byte in bytes {
        if !byte.is_ascii_digit() {
            return None;
        }
        n = n.checked_mul(10)?.checked_add(u64::from(byte - b'0'))?;
    }
    Some(n)
}

fn offset(n: usize) -> Result<u32, String> {
    u32::try_from(n).map_err(|_| "welm: the item is too large (over 4 GiB of tokens)".to_string())
}

#[cfg(test)]
mod abi_test;

#[cfg(test)]
mod tests {
    use super::abi::{self, Record};
    use proc_macro::{Delimiter, Spacing};

    #[test]
    fn decoders_undo_encoders() {
        for delimiter in [Delimiter::Parenthesis, Delimiter::Brace, Delimiter::Bracket, Delimiter::None] {
            let record = Record { delimiter: abi::encode_delimiter(delimiter), ..Record::EMPTY };
            assert_eq!(record.delimiter(), Ok(delimiter));
        }
        for spacing in [Spacing::Alone, Spacing::Joint] {
            let record = Record { spacing: abi::encode_spacing(spacing), ..Record::EMPTY };
            assert_eq!(record.spacing(), Ok(spacing));
        }
    }

    #[test]
    fn decoders_fail_on_values_the_header_does_not_list() {
        let cases: &[(Option<String>, &str)] = &[
            (Record { kind: 5, ..Record::EMPTY }.kind().err(), "welm: the core returned a record of unknown kind 5"),
            (
                Record { kind: 0xff, ..Record::EMPTY }.kind().err(),
                "welm: the core returned a record of unknown kind 255",
            ),
            (
                Record { origin: 4, ..Record::EMPTY }.origin().err(),
                "welm: the core returned a record of unknown origin 4",
            ),
            (
                Record { delimiter: 4, ..Record::EMPTY }.delimiter().err(),
                "welm: the core returned a group of unknown delimiter 4",
            ),
            (
                Record { spacing: 2, ..Record::EMPTY }.spacing().err(),
                "welm: the core returned a punctuation of unknown spacing 2",
            ),
            (
                Record { flags: abi::FLAG_RAW | 4, ..Record::EMPTY }.is_raw().err(),
                "welm: the core returned a record with unknown flags 0x5",
            ),
            (
                Record { flags: 0x80, ..Record::EMPTY }.is_verbatim().err(),
                "welm: the core returned a record with unknown flags 0x80",
            ),
            (
                abi::punct_char("").err(),
                "welm: the core returned a punctuation of text \"\", not one punctuation character",
            ),
            (
                abi::punct_char("::").err(),
                "welm: the core returned a punctuation of text \"::\", not one punctuation character",
            ),
            (
                abi::punct_char("a").err(),
                "welm: the core returned a punctuation of text \"a\", not one punctuation character",
            ),
            (
                Record { end: 3, ..Record::EMPTY }.group_end(3, 5).err(),
                "welm: the core returned group 3 ending at 3, outside 4..=5",
            ),
            (
                Record { end: 6, ..Record::EMPTY }.group_end(3, 5).err(),
                "welm: the core returned group 3 ending at 6, outside 4..=5",
            ),
            (abi::has_tokens(4).err(), "welm: the core returned an unknown status 4"),
            (abi::has_tokens(-1).err(), "welm: the core returned an unknown status -1"),
            (
                Record { text_offset: 2, text_len: 2, ..Record::EMPTY }.text(b"abc").err(),
                "welm: the core returned a text of 2 bytes at 2, past the end of its 3 bytes",
            ),
            (
                Record { text_offset: u32::MAX, text_len: u32::MAX, ..Record::EMPTY }.text(b"abc").err(),
                "welm: the core returned a text of 4294967295 bytes at 4294967295, past the end of its 3 bytes",
            ),
            (
                Record { text_len: 1, ..Record::EMPTY }.text(b"\xff").err(),
                "welm: the core returned a text that is not UTF-8",
            ),
        ];
        for (decoded, expected) in cases {
            assert_eq!(decoded.as_deref(), Some(*expected));
        }
    }
}
