// `default` is only allowed in trait impls: under #[welm] and #[zarn] the
// qualifier is written back, so the compiler rejects the item with its own
// error, as it does without the attribute.
use welm::{welm, zarn};

#[welm]
default fn constructor() {}

#[welm]
default unsafe extern "C" fn unsafe_constructor() {}

#[zarn]
default const fn exit() {}

macro_rules! qualified {
    ($q:tt $name:ident) => {
        #[zarn]
        $q fn $name() {}
    };
}

qualified!(default from_fragment);
