#[doc = "x"]
#[cfg_attr(all(), allow(dead_code))]
static TABLE: &'static [(fn(&u8) -> bool, Option<Box<dyn Fn() + Send + 'static>>); 2] = [(|_| true, None); 2];
