// stdout: unordered
// #[welm] statics, every edition: each initializer runs exactly once, before
// main; the value is read through the static's own name by method call,
// indexing, `*` and `&*`, also from outside the module that declares it.
extern crate welm;
use welm::welm;

use std::collections::HashMap;
use std::sync::atomic::{AtomicBool, Ordering};

static MAIN_STARTED: AtomicBool = AtomicBool::new(false);

fn init(name: &str) {
    println!("init {} (main started: {})", name, MAIN_STARTED.load(Ordering::SeqCst));
}

#[welm]
static TABLE: Vec<u32> = {
    init("TABLE");
    (1..=5).map(|n| n * 10).collect()
};

/// Documented, with a block that builds the map statement by statement.
#[welm]
#[allow(clippy::all)]
static MAP: HashMap<&'static str, Vec<u32>> = {
    init("MAP");
    let mut m = HashMap::new();
    m.insert("odd", vec![1, 3, 5]);
    m.insert("even", vec![2, 4]);
    m
};

#[welm]
static GREETING: &'static str = {
    init("GREETING");
    "hello"
};

#[welm]
static NESTED: Vec<Vec<u8>> = {
    init("NESTED");
    vec![vec![1], vec![2, 3]]
};

#[welm]
static PAIRS: [(u8, &'static str); 2] = {
    init("PAIRS");
    [(1, "one"), (2, "two")]
};

#[welm]
static POINTER: Option<for<'a> fn(&'a str) -> &'a str> = {
    init("POINTER");
    let trim: for<'a> fn(&'a str) -> &'a str = str::trim;
    Some(trim)
};

#[welm]
static ITEM: <Vec<u16> as IntoIterator>::Item = {
    init("ITEM");
    7
};

#[welm]
static UNIT: () = init("UNIT");

#[welm]
#[allow(non_upper_case_globals)]
static r#type: String = {
    init("r#type");
    String::from("raw")
};

mod shapes {
    use welm::welm;

    #[welm]
    pub static SIDES: std::collections::HashMap<&'static str, u32> = {
        crate::init("shapes::SIDES");
        vec![("triangle", 3), ("square", 4)].into_iter().collect()
    };

    #[welm]
    pub(crate) static NAMES: Vec<String> = {
        crate::init("shapes::NAMES");
        vec!["triangle".to_string(), "square".to_string()]
    };

    pub mod deeper {
        use welm::welm;

        #[welm]
        pub(super) static LIMIT: u64 = {
            crate::init("shapes::deeper::LIMIT");
            u64::MAX / 2
        };

        #[welm]
        pub(in crate::shapes) static SCALE: f64 = {
            crate::init("shapes::deeper::SCALE");
            1.5
        };
    }

    pub fn limit_and_scale() -> (u64, f64) {
        (*deeper::LIMIT, *deeper::SCALE)
    }

    // The same name as the static in the crate root: no clash.
    #[welm]
    pub static TABLE: Vec<u32> = {
        crate::init("shapes::TABLE");
        vec![9]
    };
}

fn main() {
    #[welm]
    static IN_MAIN: u8 = {
        crate::init("IN_MAIN");
        42
    };

    MAIN_STARTED.store(true, Ordering::SeqCst);
    let table: &Vec<u32> = &*TABLE;
    println!("TABLE: len {}, [3] = {}, * = {:?}, &* = {:?}", TABLE.len(), TABLE[3], *TABLE, table);
    println!("TABLE again is the same value: {}", std::ptr::eq(&*TABLE, table));
    let mut keys: Vec<_> = MAP.keys().cloned().collect();
    keys.sort();
    println!("MAP: keys {:?}, [\"odd\"] = {:?}, len of even {}", keys, MAP["odd"], MAP["even"].len());
    let greeting: &str = *GREETING;
    println!("GREETING: {} (len {}, upper {})", greeting, GREETING.len(), GREETING.to_uppercase());
    println!("NESTED: [1][1] = {}, flat len {}", NESTED[1][1], NESTED.iter().flatten().count());
    println!("PAIRS: {:?}, [1].1 = {}", *PAIRS, PAIRS[1].1);
    println!("POINTER: {:?}", POINTER.map(|f| f("  x  ")));
    println!("ITEM: {}", *ITEM + 1);
    let unit: () = *UNIT;
    println!("UNIT: {:?}", unit);
    println!("r#type: {}", *r#type);
    println!("SIDES: square {}, len {}", shapes::SIDES["square"], shapes::SIDES.len());
    println!("NAMES: {:?}", &*shapes::NAMES);
    println!("LIMIT and SCALE: {:?}", shapes::limit_and_scale());
    println!("shapes::TABLE: {:?}, root TABLE[0]: {}", *shapes::TABLE, TABLE[0]);
    println!("IN_MAIN: {}", *IN_MAIN);
}
