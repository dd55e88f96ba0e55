#!/usr/bin/env bash
# Signs Windows programs in place with the publisher's code-signing certificate (Authenticode,
# SHA-256, through osslsigncode). The build runs it on miravolt.exe and update.exe as soon as
# they are linked, and makensis runs it on the uninstaller before packing it and on the
# installer once written.
#
#   usage: sign-programs.sh FILE...
#
# From the environment:
#   MIRAVOLT_SIGN_PKCS12         the PKCS#12 file holding the certificate and its private key
#   MIRAVOLT_SIGN_PASSWORD       that file's password (unset or empty: the file has none); it is
#                                handed to osslsigncode on a pipe, never on a command line
#   MIRAVOLT_SIGN_TIMESTAMP_URL  an RFC 3161 time-stamp server (unset or empty: no time stamp;
#                                the signature is then trusted only while the certificate is)
#
# A file that cannot be signed is removed, so a failed signing never leaves an unsigned program
# that a build or a packer would take for a finished one. Exit code 0 when every file was
# signed, 1 when one was not (or nothing could be), 2 when no file is named.
set -euo pipefail

if (($# == 0)); then
  echo "usage: $0 FILE..." >&2
  exit 2
fi
# Ends with status 1 once every named file is removed.
fail() {
  echo "$0: $1; removing ${*:2}" >&2
  rm -f -- "${@:2}"
  exit 1
}
pkcs12=${MIRAVOLT_SIGN_PKCS12:-}
[[ -n $pkcs12 ]] || fail "MIRAVOLT_SIGN_PKCS12 names no certificate" "$@"
[[ -f $pkcs12 && -r $pkcs12 ]] || fail "cannot read the certificate $pkcs12" "$@"
command -v osslsigncode >/dev/null ||
  fail "osslsigncode not found (Debian package osslsigncode)" "$@"

options=(-pkcs12 "$pkcs12" -h sha256 -n Miravolt)
password=${MIRAVOLT_SIGN_PASSWORD:-}
[[ -n $password ]] && options+=(-readpass -)
timestamp=${MIRAVOLT_SIGN_TIMESTAMP_URL:-}
[[ -n $timestamp ]] && options+=(-ts "$timestamp")

# Signs $1 through a file beside it, which then replaces it in one rename: nothing reads a
# half-written program. The folder of that file goes however the script ends.
work=
trap '[[ -z $work ]] || rm -rf -- "$work"' EXIT
sign() {
  local file=$1
  if [[ ! -f $file || -L $file ]]; then
    echo "$0: not a regular file: $file" >&2
    return 1
  fi
  work=$(mktemp -d "$(dirname -- "$file")/.signing.XXXXXX") || return 1
  if printf '%s' "$password" |
      osslsigncode sign "${options[@]}" -in "$file" -out "$work/signed" >"$work/log" 2>&1 &&
      chmod --reference="$file" "$work/signed" &&
      mv -f -- "$work/signed" "$file"; then
    rm -rf -- "$work"
    work=
    return 0
  fi
  cat "$work/log" >&2
  rm -rf -- "$work"
  work=
  return 1
}

status=0
for file in "$@"; do
  if sign "$file"; then
    echo "signed $file"
  else
    echo "$0: could not sign $file; removing it" >&2
    rm -f -- "$file"
    status=1
  fi
done
exit $status
