// Initializers as a plain static reads them: an expression that begins with
// a block-like expression goes on with what follows it; the user's items
// keep their meaning whatever they are named, also the names the expansion
// derives from the static's; a module or a type named like the static stands
// beside it.
extern crate welm;
use welm::welm;

const RAW: *const u32 = &41;

#[welm]
static UNSAFE_THEN: u32 = unsafe { *RAW } + 1;

#[welm]
static MATCH_THEN: usize = match UNSAFE_THEN.checked_sub(40) {
    Some(_) => "four",
    None => "",
}
.len();

#[welm]
static IF_THEN: u32 = if *MATCH_THEN == 4 { 3 } else { 0 } * 2;

#[welm]
static BLOCK_THEN: u64 = { 5 } as u64;

#[welm]
static LOOP_THEN: i32 = loop {
    break 7;
} - 1;

#[welm]
static LABELED: &str = 'done: {
    if *IF_THEN == 6 {
        break 'done "labeled";
    }
    "not"
};

#[welm]
static SLICE: &[u8] = &[1, 2, 3];

// User items named as the expansion names its own, used by initializers.
#[allow(non_upper_case_globals)]
const X___rust_welm___welm: u32 = 100;
#[allow(non_snake_case)]
fn X___rust_welm___init() -> u32 {
    20
}
#[allow(non_upper_case_globals)]
static X___rust_welm___state: u32 = 3;
#[allow(non_upper_case_globals)]
const initer: u32 = 0;

#[welm]
static X: u32 = X___rust_welm___welm + X___rust_welm___init() + X___rust_welm___state + initer;

// A module, a braced struct and a trait may share a static's name.
#[allow(non_snake_case)]
mod NAMED {
    pub fn inside() -> &'static str {
        "module"
    }
}

#[welm]
static NAMED: u32 = 1;

#[allow(dead_code)]
struct PAIR {
    left: u8,
}

#[welm]
static PAIR: (u8, u8) = (1, 2);

#[allow(non_camel_case_types, dead_code)]
trait TRAITED {}

#[welm]
static TRAITED: u8 = 9;

fn main() {
    println!("{} {} {} {} {}", *UNSAFE_THEN, *MATCH_THEN, *IF_THEN, *BLOCK_THEN, *LOOP_THEN);
    println!("{} {:?}", *LABELED, *SLICE);
    println!("{}", *X);
    println!("{} {} {:?} {}", NAMED::inside(), *NAMED, *PAIR, *TRAITED);
}
