# Today's compiler for the sweep and the WebAssembly tests, sourced by
# tests/sweep/run.sh and tests/wasm/run.sh: Debian's rustc and cargo 1.96
# (`rustc-web`), unpacked into a private prefix, never installed, beside the
# standard library's sources that `rust-web-src` installs, so that
# -Zbuild-std can build core or std for any target.
#
#   modern_toolchain PREFIX SCRATCH
#
# unpacks the toolchain into PREFIX unless the same build is there (SCRATCH
# holds the downloaded packages meanwhile), and points $CARGO_HOME at the
# standard library's vendored sources, so that nothing is fetched. Needs
# rust-web-src installed and $CARGO_HOME set.
modern_toolchain() {
  local prefix=$1 scratch=$2 src=/usr/src/rustc-1.96.0 version deb
  # rustc-web must be the build whose sources rust-web-src installed.
  version=$(dpkg-query -W -f='${Version}' rust-web-src)
  if [ "$(cat "$prefix/.version" 2>/dev/null)" != "$version" ]; then
    rm -rf "$prefix" "$scratch"
    mkdir -p "$prefix" "$scratch"
    (cd "$scratch" && apt-get -o DPkg::Lock::Timeout=600 download -qq -o APT::Sandbox::User=root \
      "rustc-web=$version" "cargo-web=$version" "libstd-rust-web-1.96=$version" "libstd-rust-web-dev=$version")
    for deb in "$scratch"/*.deb; do
      dpkg-deb -x "$deb" "$prefix"
    done
    rm -rf "$scratch"
    mkdir -p "$prefix/usr/lib/rustlib/src"
    ln -s "$src" "$prefix/usr/lib/rustlib/src/rust"
    echo "$version" >"$prefix/.version"
  fi
  mkdir -p "$CARGO_HOME"
  cat >"$CARGO_HOME/config.toml" <<EOT
[source.crates-io]
replace-with = "std-vendor"

[source.std-vendor]
directory = "$src/library/vendor"
EOT
}
