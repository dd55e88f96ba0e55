#!/usr/bin/env bash
# Installs every Debian package the build and the tests need, and any further packages named
# as arguments (the benchmark drivers name theirs). With --i686 first it also installs what
# the 32-bit tier runs on: the 32-bit Wine runtime, and QEMU's user-mode emulator for kernels
# that cannot run 32-bit programs (scripts/wine32-bin uses it only there). Safe to run
# again: on a ready machine it only checks and returns within seconds.
set -euo pipefail

i686=0
if [[ "${1:-}" == --i686 ]]; then
  i686=1
  shift
fi

packages=(
  cmake make g++ clang libclang-rt-14-dev python3
  g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix binutils-mingw-w64
  wine wine64 xvfb xauth googletest file nsis
  libjs-jquery
  # Wine's CNG verifies ECDSA (signed update descriptions) through GnuTLS, which it only
  # recommends; openssl makes and uses the update-signing keys.
  libgnutls30 openssl
  # Signs the programs and the installer when the build is given a code-signing certificate.
  osslsigncode
  # The page tier and miravolt-preview show the pages in headless chromium; the CJK font
  # renders the pages' Chinese texts.
  chromium fonts-wqy-microhei
  "$@"
)
if ((i686)); then
  # GnuTLS of the same architecture: the 32-bit CNG verifies the updater's signatures with it.
  packages+=(qemu-user wine32:i386 libgnutls30:i386)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  if ((i686)) && ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386
  fi
  apt-get update -q
  # No recommends: they would pull in wine32 (only the 32-bit tier wants it) and much else.
  apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# With the 32-bit runtime installed, /usr/bin/wine picks the 32-bit loader, which this kernel
# cannot start: everything 64-bit here goes through scripts/wine64-bin instead.
