// The `abi` module against the header it mirrors, `c_api.h`: every value
// the header names must be the Rust constant of the same meaning, and both
// records must have the header's fields in its order with the matching
// types. Read from the header's text at test time, so a user's build
// compiles nothing for it.

use super::abi;

const HEADER: &str = include_str!("../core/boundary/c_api.h");
const ABI: &str = include_str!("abi.rs");

/// Each header enumerator, its Rust constant's name and value.
macro_rules! pairs {
    ($($c:ident => $rust:ident),* $(,)?) => {
        [$((stringify!($c), stringify!($rust), abi::$rust as i64)),*]
    };
}

const PAIRS: [(&str, &str, i64); 24] = pairs![
    WELM_MACRO_WELM => MACRO_WELM,
    WELM_MACRO_ZARN => MACRO_ZARN,
    WELM_OPTION_USED_LINKER => OPTION_USED_LINKER,
    WELM_EXPANDED => STATUS_EXPANDED,
    WELM_PARSE_FAILED => STATUS_PARSE_FAILED,
    WELM_INTERNAL_ERROR => STATUS_INTERNAL_ERROR,
    WELM_REFUSED => STATUS_REFUSED,
    WELM_KIND_IDENT => KIND_IDENT,
    WELM_KIND_PUNCT => KIND_PUNCT,
    WELM_KIND_LITERAL => KIND_LITERAL,
    WELM_KIND_GROUP => KIND_GROUP,
    WELM_KIND_TEXT => KIND_TEXT,
    WELM_DELIMITER_PARENTHESIS => DELIMITER_PARENTHESIS,
    WELM_DELIMITER_BRACE => DELIMITER_BRACE,
    WELM_DELIMITER_BRACKET => DELIMITER_BRACKET,
    WELM_DELIMITER_NONE => DELIMITER_NONE,
    WELM_SPACING_ALONE => SPACING_ALONE,
    WELM_SPACING_JOINT => SPACING_JOINT,
    WELM_ORIGIN_CALL_SITE => ORIGIN_CALL_SITE,
    WELM_ORIGIN_INPUT => ORIGIN_INPUT,
    WELM_ORIGIN_INPUT_SPAN => ORIGIN_INPUT_SPAN,
    WELM_ORIGIN_INPUT_AT_CALL_SITE => ORIGIN_INPUT_AT_CALL_SITE,
    WELM_FLAG_RAW => FLAG_RAW,
    WELM_FLAG_VERBATIM => FLAG_VERBATIM,
];

/// `text` without its `/* */` and `//` comments.
fn without_comments(text: &str) -> String {
    let mut out = String::new();
    let mut rest = text;
    loop {
        let block = rest.find("/*");
        let line = rest.find("//");
        match (block, line) {
            (Some(b), l) if l.map_or(true, |l| b < l) => {
                out.push_str(&rest[..b]);
                let end = rest[b + 2..].find("*/").expect("an unclosed comment") + b + 4;
                out.push(' ');
                rest = &rest[end..];
            }
            (_, Some(l)) => {
                out.push_str(&rest[..l]);
                rest = &rest[l..];
                rest = &rest[rest.find('\n').unwrap_or(rest.len())..];
            }
            _ => {
                out.push_str(rest);
                return out;
            }
        }
    }
}

/// The text between `{` and `}` after each `opening` in `text`.
fn bodies<'a>(text: &'a str, opening: &str) -> Vec<&'a str> {
    let mut found = Vec::new();
    let mut rest = text;
    while let Some(at) = rest.find(opening) {
        rest = &rest[at + opening.len()..];
        let open = rest.find('{').expect("a body after the opening");
        let close = rest[open..].find('}').expect("a closed body") + open;
        found.push(&rest[open + 1..close]);
        rest = &rest[close..];
    }
    found
}

/// Every enumerator of the header's enums and its value, implicit values
/// counted on from the previous one as C does.
fn header_enumerators(header: &str) -> Vec<(String, i64)> {
    let mut all = Vec::new();
    for body in bodies(header, "typedef enum") {
        let mut next = 0;
        for entry in body.split(',').map(str::trim).filter(|e| !e.is_empty()) {
            let (name, value) = match entry.split_once('=') {
                Some((name, value)) => (name.trim(), value.trim().parse().expect("a decimal enumerator value")),
                None => (entry, next),
            };
            all.push((name.to_string(), value));
            next = value + 1;
        }
    }
    all
}

/// The fields of struct `name` in the header, as (field, Rust type).
fn header_fields(header: &str, name: &str) -> Vec<(String, String)> {
    let body = bodies(header, &format!("typedef struct {name} "));
    assert_eq!(body.len(), 1, "one struct {name} in c_api.h");
    let mut fields = Vec::new();
    for declaration in body[0].split(';').map(str::trim).filter(|d| !d.is_empty()) {
        let split = declaration.rfind(|c: char| c == ' ' || c == '*').expect("a type and a field name") + 1;
        let (c_type, mut field) = (declaration[..split].trim().replace(" *", "*"), declaration[split..].trim());
        let mut rust = match c_type.as_str() {
            "uint8_t" => "u8".to_string(),
            "uint32_t" => "u32".to_string(),
            "int32_t" => "i32".to_string(),
            "size_t" => "usize".to_string(),
            "const welm_token*" => "*const Record".to_string(),
            "const char*" => "*const u8".to_string(),
            "void*" => "*mut c_void".to_string(),
            other => panic!("c_api.h: no Rust type known for the C type `{other}` of {name}.{field}"),
        };
        if let Some((base, count)) = field.split_once('[') {
            rust = format!("[{rust}; {}]", count.trim_end_matches(']'));
            field = base;
        }
        fields.push((field.to_string(), rust));
    }
    fields
}

/// The fields of `pub struct name` in the glue's source, as (field, type).
fn glue_fields(glue: &str, name: &str) -> Vec<(String, String)> {
    let body = bodies(glue, &format!("pub struct {name} "));
    assert_eq!(body.len(), 1, "one struct {name} in abi.rs");
    let mut fields = Vec::new();
    for field in body[0].split(',').map(str::trim).filter(|f| !f.is_empty()) {
        let (name, ty) = field.strip_prefix("pub ").unwrap_or(field).split_once(':').expect("a field and its type");
        fields.push((name.trim().to_string(), ty.trim().to_string()));
    }
    fields
}

#[test]
fn every_value_in_the_header_is_the_rust_constant() {
    let header = without_comments(HEADER);
    let enumerators = header_enumerators(&header);
    assert!(enumerators.len() >= 20, "c_api.h read wrongly: {enumerators:?}");
    for (name, value) in &enumerators {
        match PAIRS.iter().find(|(c, _, _)| c == name) {
            Some((_, rust, rust_value)) => assert_eq!(rust_value, value, "abi::{rust} against {name} in c_api.h"),
            None => panic!("{name} = {value} in c_api.h has no constant in the abi module"),
        }
    }
    for (c, rust, _) in PAIRS {
        assert!(enumerators.iter().any(|(name, _)| name == c), "abi::{rust} stands for {c}, which c_api.h lacks");
    }
    // And no constant of the abi module (its items, not those of its types)
    // stands for nothing in the header.
    let module = without_comments(ABI);
    for line in module.lines() {
        if let Some(rest) = line.strip_prefix("pub const ") {
            let rust = &rest[..rest.find(':').expect("a typed constant")];
            assert!(PAIRS.iter().any(|(_, r, _)| *r == rust), "abi::{rust} is in no pair with c_api.h");
        }
    }
}

#[test]
fn the_records_have_the_headers_fields_in_its_order() {
    let header = without_comments(HEADER);
    let glue = without_comments(ABI);
    for (c, rust) in [("welm_token", "Record"), ("welm_output", "Output")] {
        assert_eq!(glue_fields(&glue, rust), header_fields(&header, c), "abi::{rust} against {c} in c_api.h");
    }
}

#[test]
fn the_header_reader_sees_what_c_sees() {
    // Comments of both kinds, an implicit value after an explicit one, and
    // a field whose `*` is written next to its name.
    let text = without_comments(
        "typedef enum a { A_ONE = 3, /* = 9, */ A_TWO // , A_X = 1\n } a;\n\
         typedef enum b { B = 0 } b;\n\
         typedef struct s { uint8_t kind; /* int32_t gone; */ const char *text; uint8_t pad[3]; } s;",
    );
    let enumerators = header_enumerators(&text);
    assert_eq!(enumerators, [("A_ONE".to_string(), 3), ("A_TWO".to_string(), 4), ("B".to_string(), 0)]);
    let fields = header_fields(&text, "s");
    let expected = [("kind", "u8"), ("text", "*const u8"), ("pad", "[u8; 3]")];
    assert_eq!(fields, expected.map(|(f, t)| (f.to_string(), t.to_string())));
}
