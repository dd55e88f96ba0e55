#!/usr/bin/env bash
# Makes the publisher's update-signing key pair: writes the ECDSA P-256 private key to
# PRIVATE_KEY.pem (readable by its owner only; keep it off the build machines and out of the
# repository) and prints the public key as the 128 hexadecimal digits (X then Y) that the CMake
# cache variable MIRAVOLT_UPDATE_PUBLIC_KEY takes.
#
#   usage: update-key.sh PRIVATE_KEY.pem
set -euo pipefail

if (($# != 1)); then
  echo "usage: $0 PRIVATE_KEY.pem" >&2
  exit 2
fi
key=$1
if [[ -e $key ]]; then
  echo "$0: $key exists already; not overwriting a key" >&2
  exit 1
fi

(umask 077 && openssl ecparam -name prime256v1 -genkey -noout -out "$key")
# The public key's DER form ends with the uncompressed point: 04, X, Y.
openssl ec -in "$key" -pubout -outform DER 2>/dev/null | tail -c 64 | od -An -v -tx1 |
  tr -d ' \n'
echo
