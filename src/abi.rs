//! The C boundary, as the core's `c_api.h` declares it: the values that
//! cross it, the records, the two entry points, and the decoders that turn
//! the core's records back into token parts. A value the header does not
//! list is a broken core, so the decoders fail with a message that names it
//! rather than guess a token. `abi_test.rs` compares every value and field
//! with the header's.

use proc_macro::{Delimiter, Spacing};
use std::os::raw::c_void;

pub const MACRO_WELM: u32 = 0;
pub const MACRO_ZARN: u32 = 1;
pub const OPTION_USED_LINKER: u32 = 1;
pub const STATUS_EXPANDED: i32 = 0;
pub const STATUS_PARSE_FAILED: i32 = 1;
pub const STATUS_INTERNAL_ERROR: i32 = 2;
pub const STATUS_REFUSED: i32 = 3;
pub const KIND_IDENT: u8 = 0;
pub const KIND_PUNCT: u8 = 1;
pub const KIND_LITERAL: u8 = 2;
pub const KIND_GROUP: u8 = 3;
pub const KIND_TEXT: u8 = 4;
pub const DELIMITER_PARENTHESIS: u8 = 0;
pub const DELIMITER_BRACE: u8 = 1;
pub const DELIMITER_BRACKET: u8 = 2;
pub const DELIMITER_NONE: u8 = 3;
pub const SPACING_ALONE: u8 = 0;
pub const SPACING_JOINT: u8 = 1;
pub const ORIGIN_CALL_SITE: u8 = 0;
pub const ORIGIN_INPUT: u8 = 1;
pub const ORIGIN_INPUT_SPAN: u8 = 2;
pub const ORIGIN_INPUT_AT_CALL_SITE: u8 = 3;
pub const FLAG_RAW: u8 = 1;
pub const FLAG_VERBATIM: u8 = 2;

/// `welm_token`.
#[repr(C)]
pub struct Record {
    pub kind: u8,
    pub delimiter: u8,
    pub spacing: u8,
    pub flags: u8,
    pub origin: u8,
    pub reserved: [u8; 3],
    pub source: u32,
    pub end: u32,
    pub text_offset: u32,
    pub text_len: u32,
}

/// `welm_output`.
#[repr(C)]
pub struct Output {
    pub status: i32,
    pub tokens: *const Record,
    pub token_count: usize,
    pub text: *const u8,
    pub text_len: usize,
    pub owner: *mut c_void,
}

extern "C" {
    pub fn welm_expand_with_arguments(
        macro_name: u32,
        options: u32,
        tokens: *const Record,
        token_count: usize,
        item_count: usize,
        text: *const u8,
        text_len: usize,
        out: *mut Output,
    );
    pub fn welm_output_free(out: *mut Output);
}

// The layout c_api.cpp asserts as well: a record made of the bytes
// 0, 1, 2, ... must show each field at its offset.
const _: () = {
    assert!(std::mem::size_of::<Record>() == 24 && std::mem::align_of::<Record>() == 4);
    let mut bytes = [0u8; 24];
    let mut i = 0;
    while i < bytes.len() {
        bytes[i] = i as u8;
        i += 1;
    }
    // SAFETY: every bit pattern is a valid Record.
    let r: Record = unsafe { std::mem::transmute(bytes) };
    assert!(r.kind == 0 && r.delimiter == 1 && r.spacing == 2 && r.flags == 3 && r.origin == 4);
    assert!(r.reserved[0] == 5 && r.reserved[1] == 6 && r.reserved[2] == 7);
    assert!(r.source == u32::from_ne_bytes([8, 9, 10, 11]));
    assert!(r.end == u32::from_ne_bytes([12, 13, 14, 15]));
    assert!(r.text_offset == u32::from_ne_bytes([16, 17, 18, 19]));
    assert!(r.text_len == u32::from_ne_bytes([20, 21, 22, 23]));
};

// One pointer-sized word per field, `status` in the first: an output
// made of the words 1, 2, 3, ... (the first with the same value in each
// byte, whatever the byte order) must show each field in its word.
const _: () = {
    const WORD: usize = std::mem::size_of::<usize>();
    assert!(std::mem::size_of::<Output>() == 6 * WORD && std::mem::align_of::<Output>() == WORD);
    let words: [usize; 6] = [usize::MAX / 0xff, 2, 3, 4, 5, 6];
    // SAFETY: any integers are valid raw pointers and sizes; the
    // pointers are only turned back into integers.
    let out: Output = unsafe { std::mem::transmute(words) };
    assert!(out.status == 0x0101_0101);
    assert!(unsafe { std::mem::transmute::<*const Record, usize>(out.tokens) } == 2);
    assert!(out.token_count == 3);
    assert!(unsafe { std::mem::transmute::<*const u8, usize>(out.text) } == 4);
    assert!(out.text_len == 5);
    assert!(unsafe { std::mem::transmute::<*mut c_void, usize>(out.owner) } == 6);
};

/// What an output record is.
pub enum Kind {
    Ident,
    Punct,
    Literal,
    Group,
    Text,
}

/// Where an output token's span comes from.
pub enum Origin {
    CallSite,
    Input,
    InputSpan,
    InputAtCallSite,
}

/// A decoder's failure: what the core returned that the header does not allow.
pub type Decoded<T> = Result<T, String>;

impl Record {
    /// A record of zeros, to set the fields of.
    pub const EMPTY: Record = Record {
        kind: 0,
        delimiter: 0,
        spacing: 0,
        flags: 0,
        origin: 0,
        reserved: [0; 3],
        source: 0,
        end: 0,
        text_offset: 0,
        text_len: 0,
    };

    pub fn kind(&self) -> Decoded<Kind> {
        match self.kind {
            KIND_IDENT => Ok(Kind::Ident),
            KIND_PUNCT => Ok(Kind::Punct),
            KIND_LITERAL => Ok(Kind::Literal),
            KIND_GROUP => Ok(Kind::Group),
            KIND_TEXT => Ok(Kind::Text),
            other => Err(broken(&["a record of unknown kind ", &other.to_string()])),
        }
    }

    pub fn origin(&self) -> Decoded<Origin> {
        match self.origin {
            ORIGIN_CALL_SITE => Ok(Origin::CallSite),
            ORIGIN_INPUT => Ok(Origin::Input),
            ORIGIN_INPUT_SPAN => Ok(Origin::InputSpan),
            ORIGIN_INPUT_AT_CALL_SITE => Ok(Origin::InputAtCallSite),
            other => Err(broken(&["a record of unknown origin ", &other.to_string()])),
        }
    }

    pub fn delimiter(&self) -> Decoded<Delimiter> {
        match self.delimiter {
            DELIMITER_PARENTHESIS => Ok(Delimiter::Parenthesis),
            DELIMITER_BRACE => Ok(Delimiter::Brace),
            DELIMITER_BRACKET => Ok(Delimiter::Bracket),
            DELIMITER_NONE => Ok(Delimiter::None),
            other => Err(broken(&["a group of unknown delimiter ", &other.to_string()])),
        }
    }

    pub fn spacing(&self) -> Decoded<Spacing> {
        match self.spacing {
            SPACING_ALONE => Ok(Spacing::Alone),
            SPACING_JOINT => Ok(Spacing::Joint),
            other => Err(broken(&["a punctuation of unknown spacing ", &other.to_string()])),
        }
    }

    fn flags(&self) -> Decoded<u8> {
        if self.flags & !(FLAG_RAW | FLAG_VERBATIM) != 0 {
            return Err(broken(&["a record with unknown flags 0x", &hex(self.flags)]));
        }
        Ok(self.flags)
    }

    pub fn is_raw(&self) -> Decoded<bool> {
        Ok(self.flags()? & FLAG_RAW != 0)
    }

    pub fn is_verbatim(&self) -> Decoded<bool> {
        Ok(self.flags()? & FLAG_VERBATIM != 0)
    }

    /// The end of the group record at index `at`: after it, and no
    /// further than `limit`, the end of the group around it.
    pub fn group_end(&self, at: usize, limit: usize) -> Decoded<usize> {
        let end = self.end as usize;
        if end <= at || end > limit {
            let (at_text, end_text) = (at.to_string(), end.to_string());
            let (first, last) = ((at + 1).to_string(), limit.to_string());
            return Err(broken(&["group ", &at_text, " ending at ", &end_text, ", outside ", &first, "..=", &last]));
        }
        Ok(end)
    }

    /// The record's text, a slice of the output's `text`.
    pub fn text<'a>(&self, text: &'a [u8]) -> Decoded<&'a str> {
        let start = self.text_offset as usize;
        let bytes = match start.checked_add(self.text_len as usize) {
            Some(end) if end <= text.len() => &text[start..end],
            _ => {
                let (len, offset) = (self.text_len.to_string(), self.text_offset.to_string());
                let size = text.len().to_string();
                return Err(broken(&[
                    "a text of ",
                    &len,
                    " bytes at ",
                    &offset,
                    ", past the end of its ",
                    &size,
                    " bytes",
                ]));
            }
        };
        match std::str::from_utf8(bytes) {
            Ok(text) => Ok(text),
            Err(_) => Err(broken(&["a text that is not UTF-8"])),
        }
    }
}

/// The character of a punctuation record: its text is exactly one of
/// the characters a punctuation token can be.
pub fn punct_char(text: &str) -> Decoded<char> {
    let mut chars = text.chars();
    match (chars.next(), chars.next()) {
        (
            Some(
                c @ ('=' | '<' | '>' | '!' | '~' | '+' | '-' | '*' | '/' | '%' | '^' | '&' | '|' | '@' | '.' | ','
                | ';' | ':' | '#' | '$' | '?' | '\''),
            ),
            None,
        ) => Ok(c),
        _ => Err(broken(&[
            "a punctuation of text \"",
            &text.escape_debug().to_string(),
            "\", not one punctuation character",
        ])),
    }
}

/// Whether the output holds tokens (else an internal error's message).
pub fn has_tokens(status: i32) -> Decoded<bool> {
    match status {
        STATUS_EXPANDED | STATUS_PARSE_FAILED | STATUS_REFUSED => Ok(true),
        STATUS_INTERNAL_ERROR => Ok(false),
        other => Err(broken(&["an unknown status ", &other.to_string()])),
    }
}

pub fn encode_delimiter(delimiter: Delimiter) -> u8 {
    match delimiter {
        Delimiter::Parenthesis => DELIMITER_PARENTHESIS,
        Delimiter::Brace => DELIMITER_BRACE,
        Delimiter::Bracket => DELIMITER_BRACKET,
        Delimiter::None => DELIMITER_NONE,
    }
}

pub fn encode_spacing(spacing: Spacing) -> u8 {
    if matches!(spacing, Spacing::Joint) {
        SPACING_JOINT
    } else {
        SPACING_ALONE
    }
}

/// The message for a value the core should not have returned (the glue
/// joins its messages from parts: `format!` costs every user's build more
/// to compile than it gives).
pub fn broken(parts: &[&str]) -> String {
    let mut message = String::from("welm: the core returned ");
    for part in parts {
        message.push_str(part);
    }
    message
}

/// A byte in hexadecimal digits, without leading zeros.
fn hex(byte: u8) -> String {
    const DIGITS: &[u8; 16] = b"0123456789abcdef";
    let mut text = String::new();
    if byte >= 16 {
        text.push(DIGITS[usize::from(byte >> 4)] as char);
    }
    text.push(DIGITS[usize::from(byte & 15)] as char);
    text
}
