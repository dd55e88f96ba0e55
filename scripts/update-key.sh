#!/usr/bin/env bash
# Makes the publisher's update-signing key pair: writes the ECDSA P-256 private key to
# PRIVATE_KEY.pem (readable by its owner only; keep it off the build machines and out of the
# repository) and prints the public key as the 128 hexadecimal digits (X then Y) that the CMake
# cache variable MIRAVOLT_UPDATE_PUBLIC_KEY takes.
#
#   usage: update-key.sh PRIVATE_KEY.pem
#
# PRIVATE_KEY.pem must not exist in any form: not as a file, a directory, nor as a symbolic
# link, dangling or not. The key is made in a private folder beside it and then linked to its
# name in one step that fails when the name exists, so it never lands in a file someone else
# made or can read, and never where a link points.
set -euo pipefail

if (($# != 1)); then
  echo "usage: $0 PRIVATE_KEY.pem" >&2
  exit 2
fi
key=$1
if [[ -e $key || -L $key ]]; then
  echo "$0: $key exists already; not overwriting it" >&2
  exit 1
fi

umask 077
private=$(mktemp -d "$(dirname -- "$key")/.update-key.XXXXXX")
trap 'rm -rf -- "$private"' EXIT
openssl ecparam -name prime256v1 -genkey -noout -out "$private/key.pem"
chmod 600 "$private/key.pem"
# link() refuses an existing name of any kind and does not follow a link at that name.
if ! ln -T -- "$private/key.pem" "$key" 2>/dev/null; then
  echo "$0: could not create $key (it appeared meanwhile, or its folder is not writable)" >&2
  exit 1
fi
# The public key's DER form ends with the uncompressed point: 04, X, Y.
openssl ec -in "$key" -pubout -outform DER 2>/dev/null | tail -c 64 | od -An -v -tx1 |
  tr -d ' \n'
echo
