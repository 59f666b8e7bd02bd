# shellcheck shell=bash
# Setup shared by the scripts that build and run programs for other targets
# (tests/cross/run.sh, tests/life/run.sh):
#
#   install_missing PACKAGE...
#       installs the Debian packages that are not installed yet, without
#       their recommends (which would add qemu's binfmt registration and
#       32-bit Wine); needs root when one is missing
#   old_std_sysroot OUT ARCH
#       unpacks Debian's libstd-rust-dev for the Debian architecture ARCH,
#       the exact build of the host's rustc 1.63, into the sysroot
#       OUT/sysroot/ARCH (use --sysroot OUT/sysroot/ARCH/usr), unless that
#       build is there already
#
# Other jobs on the machine may hold the package lock for a while: apt-get
# waits for it.
apt_get() {
  DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 "$@"
}

setup_apt_updated=0

install_missing() {
  local missing=() p
  for p in "$@"; do
    if [ "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null)" != "install ok installed" ]; then
      missing+=("$p")
    fi
  done
  [ ${#missing[@]} -gt 0 ] || return 0
  apt_get update -qq
  setup_apt_updated=1
  apt_get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# For the other Linux architectures Debian's target standard library is
# libstd-rust-dev:<arch>, which as a multiarch install pulls that
# architecture's libllvm14, libc6, zlib1g, ... whose versions must equal the
# host's; they do not on a current Debian 12 (the host would be upgraded, and
# s390x does not resolve at all). Only its rlibs are needed to link a
# program, so the package is downloaded and unpacked into a sysroot of its
# own, never installed.
old_std_sysroot() {
  local out=$1 arch=$2 version
  version=$(dpkg-query -W -f='${Version}' libstd-rust-dev)
  if [ "$(cat "$out/sysroot/$arch/.version" 2>/dev/null)" = "$version" ]; then
    return 0
  fi
  if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
    dpkg --add-architecture "$arch"
    setup_apt_updated=0
  fi
  if [ $setup_apt_updated = 0 ]; then
    apt_get update -qq
    setup_apt_updated=1
  fi
  rm -rf "$out/debs/$arch" "$out/sysroot/$arch"
  mkdir -p "$out/debs/$arch" "$out/sysroot/$arch"
  # apt-get download writes into the current directory.
  (cd "$out/debs/$arch" && apt_get download -qq -o APT::Sandbox::User=root "libstd-rust-dev:$arch=$version")
  dpkg-deb -x "$out/debs/$arch"/libstd-rust-dev_*.deb "$out/sysroot/$arch"
  rm -rf "$out/debs/$arch"
  echo "$version" >"$out/sysroot/$arch/.version"
}
