// stdout: unordered
// #[welm] items produced by macro_rules!: names, attributes, bodies,
// visibilities, types and initializers arrive as macro fragments (some of
// them inside invisible groups), and whole items passed through.
extern crate welm;
use welm::{welm, zarn};

use std::sync::atomic::{AtomicBool, Ordering};

static MAIN_STARTED: AtomicBool = AtomicBool::new(false);

fn ran(name: &str) {
    println!("ran {} (main started: {})", name, MAIN_STARTED.load(Ordering::SeqCst));
}

// Name, attributes and body as fragments, the attribute written in the macro.
macro_rules! constructor {
    ($(#[$m:meta])* $name:ident $body:block) => {
        $(#[$m])*
        #[welm]
        fn $name() $body
    };
}

constructor!(
    /// Documented through the macro.
    #[inline]
    from_fragments { ran("from fragments") }
);

// The attribute applied to a whole `$i:item`.
macro_rules! with_welm {
    ($i:item) => {
        #[welm]
        $i
    };
}

with_welm! {
    fn whole_item() {
        ran("whole item");
    }
}

// An empty `$v:vis` in front of the function: no visibility at all.
macro_rules! with_vis {
    ($v:vis fn $name:ident) => {
        #[welm]
        $v fn $name() {
            ran(stringify!($name));
        }
    };
}

with_vis!(fn empty_vis);

// A name the macro itself chooses, not its caller.
macro_rules! fixed_name {
    () => {
        #[welm]
        fn chosen_by_macro() {
            ran("chosen by the macro");
        }

        #[zarn]
        fn exit_chosen_by_macro() {
            ran("zarn chosen by the macro");
        }
    };
}

fixed_name!();

// Type and initializer as `$t:ty` and `$e:expr`, visibility as `$v:vis`.
macro_rules! computed {
    ($v:vis $name:ident : $t:ty = $e:expr) => {
        #[welm]
        $v static $name: $t = $e;
    };
}

computed!(LENGTHS: Vec<usize> = {
    ran("LENGTHS");
    ["a", "bb", "ccc"].iter().map(|s| s.len()).collect()
});

mod inner {
    use welm::welm;
    computed!(pub SHARED: &'static [u8; 3] = {
        crate::ran("inner::SHARED");
        b"xyz"
    });

    // A `$t:ty` that is a path with generics, an `$e:expr` that is a call.
    computed!(pub(crate) PAIR: ::std::option::Option<(u8, char)> = Some((1, 'a')));
}

fn main() {
    MAIN_STARTED.store(true, Ordering::SeqCst);
    from_fragments();
    println!("LENGTHS: {:?}, [2] = {}", *LENGTHS, LENGTHS[2]);
    println!("inner::SHARED: {:?}, len {}", &*inner::SHARED, inner::SHARED.len());
    println!("inner::PAIR: {:?}", *inner::PAIR);
    println!("main done");
}
