//! The build script's unit tests. They sit in `build/`, beside the code they
//! test, but cargo compiles a build script only to run it: this test crate
//! takes the script in as a module, so `cargo test` runs them. They cover
//! what this machine cannot reach through cargo (macOS, the BSDs, other
//! compilers' output, what an MSVC host's tools print);
//! tests/build_setups.rs builds through cargo, and tests/msvc_host runs the
//! script built for Windows on a simulated MSVC host.

// The script's `main` and what only it calls are not used here.
#[allow(dead_code)]
#[path = "../build/main.rs"]
mod build_script;
