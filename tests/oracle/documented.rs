//! placeholder
pub fn check(_: &[crate::toolchain::Toolchain]) {}
