#!/usr/bin/env bash
# The build script on a simulated Windows host with the MSVC toolchain
# (tests/msvc_host/host.rs has the cases): the script, built for
# x86_64-pc-windows-gnu with Debian's rustc 1.63 (the crate's oldest
# supported compiler, warnings denied), runs under Wine in front of stand-ins
# for Visual Studio's tools (standin.rs, vcvarsall.bat) that compile with
# clang-cl and archive with llvm-lib. Installs what it needs with apt-get (so
# it needs root) unless everything is present; output goes to
# target/msvc-host (CARGO_TARGET_DIR overrides). Arguments pick cases by
# name (`run.sh autorun arm64`).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
out=${CARGO_TARGET_DIR:-$root/target}/msvc-host
mkdir -p "$out"
out=$(cd "$out" && pwd)

rustc=/usr/bin/rustc
wine=/usr/lib/wine/wine64
# rustc and the Windows standard library, mingw-w64's linker, Wine; clang-cl
# (clang-tools-14) with libc++'s and mingw-w64's headers standing in for
# MSVC's, llvm-lib, llvm-readobj and llvm-nm (llvm-14).
packages=(rustc libstd-rust-dev-windows gcc-mingw-w64-x86-64 wine64
  clang-14 clang-tools-14 llvm-14 libc++-14-dev libc++abi-14-dev mingw-w64-common mingw-w64-x86-64-dev)
export DEBIAN_FRONTEND=noninteractive
missing=()
for p in "${packages[@]}"; do
  if [ "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null)" != "install ok installed" ]; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

start=$SECONDS
windows=(--edition 2021 --target x86_64-pc-windows-gnu -C linker=x86_64-w64-mingw32-gcc -C strip=symbols)
"$rustc" "${windows[@]}" -D warnings --crate-name build_script_main "$root/build/main.rs" -o "$out/build-script.exe"
"$rustc" "${windows[@]}" -C opt-level=1 "$here/standin.rs" -o "$out/standin.exe"
"$rustc" --edition 2021 -C opt-level=1 "$here/host.rs" -o "$out/host"

export WINEDEBUG=-all
version=$("$wine" --version)
if [ "$(cat "$out/wine-base.version" 2>/dev/null)" != "$version" ]; then
  # Wine's first start creates the prefix and takes several seconds; each
  # case links its own prefix from this one, so no case may find it out of
  # date and update it.
  rm -rf "$out/wine-base"
  WINEPREFIX="$out/wine-base" WINEDLLOVERRIDES="mscoree,mshtml=" "$wine" wineboot --init >/dev/null 2>&1
  WINEPREFIX="$out/wine-base" /usr/lib/wine/wineserver64 -w
  echo "$version" >"$out/wine-base.version"
fi
echo "msvc-host: built the script and the stand-ins in $((SECONDS - start)) s"
rm -rf "$out/cases"
"$out/host" "$root" "$out" "$@"
