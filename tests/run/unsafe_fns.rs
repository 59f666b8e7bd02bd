// stdout: unordered
// `unsafe fn` under #[welm] and #[zarn] written where the generated call
// takes the user's edition: inside a local `macro_rules!` body, with
// `unsafe` arriving as a fragment, as a whole `$i:item`. The call needs an
// `unsafe` block of its own on edition 2024, and that block must not be
// unused on any edition, even with both lints forbidden.
#![forbid(unsafe_op_in_unsafe_fn, unused_unsafe)]
extern crate welm;
use welm::{welm, zarn};

macro_rules! in_body {
    () => {
        #[welm]
        unsafe fn body_constructor() {
            println!("welm unsafe fn in a macro body");
        }

        #[welm]
        const unsafe extern "C" fn body_const_constructor() {}

        #[zarn]
        unsafe fn body_exit() {
            println!("zarn unsafe fn in a macro body");
        }

        #[zarn]
        unsafe extern "C" fn body_c_exit() {
            println!("zarn unsafe extern C in a macro body");
        }
    };
}

in_body!();

macro_rules! qualified {
    ($q:tt $name:ident $exit:ident) => {
        #[welm]
        $q fn $name() {
            println!("welm {} fn {}", stringify!($q), stringify!($name));
        }

        #[zarn]
        $q fn $exit() {
            println!("zarn {} fn {}", stringify!($q), stringify!($exit));
        }
    };
}

qualified!(unsafe token_tree_constructor token_tree_exit);

macro_rules! whole {
    ($i:item) => {
        #[welm]
        $i
    };
}

whole! {
    unsafe fn item_constructor() {
        println!("welm unsafe fn as $i:item");
    }
}

// Safe functions next to them keep their plain call.
#[welm]
fn safe_constructor() {
    println!("welm safe fn");
}

#[zarn]
unsafe fn direct_exit() {
    println!("zarn unsafe fn written directly");
}

fn main() {
    // Still unsafe functions of the user's.
    unsafe { body_constructor() };
    unsafe { body_const_constructor() };
    println!("main");
}
