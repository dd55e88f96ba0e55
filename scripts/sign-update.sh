#!/usr/bin/env bash
# Writes a signed update description to standard output: section "Update" with "AppVersion",
# "InstallUrl", "InstallSha256" (of INSTALLER, lower case), "InstallSize" (its length in bytes),
# "Expires" and "Signature".
#
#   usage: sign-update.sh [--expires YYYY-MM-DDTHH:MM:SSZ] PRIVATE_KEY.pem PRODUCT_KEY
#                         APP_VERSION INSTALL_URL INSTALLER
#
# The description expires 30 days from now unless --expires names another time (UTC, in the
# future); the updater refuses it from then on, so sign it again before then.
#
# The signature is ECDSA P-256 over the SHA-256 digest of this UTF-8 text, each line ended by
# one LF (the last one too):
#   miravolt-update-signature-2
#   PRODUCT_KEY        (the updater's second argument: a description serves one product)
#   APP_VERSION
#   INSTALL_URL
#   the installer's SHA-256 in lower-case hexadecimal
#   the installer's size in bytes, in decimal
#   the expiry time, YYYY-MM-DDTHH:MM:SSZ
# and is written as 128 hexadecimal digits: r then s, 32 bytes each, most significant first.
#
# Values the updater would read back otherwise than they are signed are refused with a message
# naming the reason, and nothing is written: the updater would refuse such a description.
set -euo pipefail
# Byte-wise character classes: any byte above 0x7F is "not ASCII", whatever the caller's locale.
export LC_ALL=C

usage() {
  echo "usage: $0 [--expires YYYY-MM-DDTHH:MM:SSZ] PRIVATE_KEY.pem PRODUCT_KEY APP_VERSION" \
       "INSTALL_URL INSTALLER" >&2
  exit 2
}

refuse() {
  echo "$0: $*" >&2
  exit 1
}

expires=$(date -u -d '+30 days' +%Y-%m-%dT%H:%M:%SZ)
if [[ ${1:-} == --expires ]]; then
  (($# >= 2)) || usage
  expires=$2
  shift 2
fi
(($# == 5)) || usage
key=$1 product=$2 version=$3 url=$4 installer=$5

# The updater's profile reader hands out at most this many characters of a value.
readonly max_value_chars=1023

# What the profile reader and the signed text take of a value as it is written.
check_value() {
  local name=$1 value=$2
  if [[ $value =~ [[:cntrl:]] ]]; then
    refuse "$name holds a control character (line break, tab, ...)"
  fi
  # The reader drops blanks around a value and the quotes around a quoted one.
  if [[ $value =~ ^[[:space:]] || $value =~ [[:space:]]$ || $value == \"*\" ||
        $value == \'*\' ]]; then
    refuse "$name starts or ends with a blank or is quoted: the updater would read it otherwise"
  fi
}

# A value of the description file itself: read in the system's ANSI code page, so only ASCII
# reads back as written.
check_file_value() {
  local name=$1 value=$2
  check_value "$name" "$value"
  if [[ $value == *[^[:print:]]* ]]; then
    refuse "$name holds characters that are not ASCII: the updater reads the file in the" \
           "system's ANSI code page"
  fi
  if ((${#value} > max_value_chars)); then
    refuse "$name is longer than $max_value_chars characters: the updater reads only that many"
  fi
}

check_value "PRODUCT_KEY" "$product"
if [[ -z $product ]] || ! iconv -f UTF-8 -t UTF-8 <<<"$product" >/dev/null 2>&1; then
  refuse "PRODUCT_KEY is empty or not UTF-8 text"
fi
check_file_value "APP_VERSION" "$version"
check_file_value "INSTALL_URL" "$url"

# The updater compares versions by the numbers their dotted parts begin with; a part that does
# not begin with a digit counts as 0 ("v2.0" is 0.0), so such an offer is never newer.
version_is_zero=1
IFS=. read -r -a parts <<<"$version"
for part in "${parts[@]}"; do
  [[ $part =~ ^0*[1-9] ]] && version_is_zero=0
done
if ((version_is_zero)); then
  refuse "APP_VERSION '$version' compares as 0 (each dotted part must begin with its number)"
fi

shopt -s nocasematch
if [[ ! $url =~ ^https?://[^/?#]+/ ]]; then
  refuse "INSTALL_URL is not an http:// or https:// URL with a path"
fi
shopt -u nocasematch
# The installer is stored in the work folder under the text after the last "/"; the updater
# refuses a name that is no plain file name there.
name=${url##*/}
stem=${name%%.*}
stem=${stem,,}
if [[ -z $name || $name == . || $name == .. || $name == *[\\:*?\"\<\>\|]* ||
      $name == *. || $name == *' ' || $stem =~ ^(con|prn|aux|nul|com[1-9]|lpt[1-9])$ ]]; then
  refuse "INSTALL_URL ends in '$name', which the updater refuses as the installer's file name"
fi

if [[ ! $expires =~ ^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z$ ]] ||
   [[ $(date -u -d "$expires" +%Y-%m-%dT%H:%M:%SZ 2>/dev/null) != "$expires" ]]; then
  refuse "--expires '$expires' is not a UTC time written YYYY-MM-DDTHH:MM:SSZ"
fi
if (($(date -u -d "$expires" +%s) <= $(date -u +%s))); then
  refuse "--expires '$expires' has passed: the updater would refuse the description"
fi

# The updater checks the signature with a P-256 key; a key of another curve or kind signs
# nothing it can verify.
if ! openssl pkey -in "$key" -noout -text 2>/dev/null | grep -q 'ASN1 OID: prime256v1'; then
  refuse "$key is not an ECDSA P-256 (prime256v1) private key"
fi

if [[ ! -f $installer || ! -r $installer ]]; then
  refuse "INSTALLER '$installer' is not a readable file"
fi
size=$(stat -L -c %s -- "$installer")
# The updater counts a download in 32 bits and refuses a larger "InstallSize".
if ((size > 4294967295)); then
  refuse "INSTALLER is $size bytes, more than the 4294967295 the updater downloads"
fi
sha256=$(openssl dgst -sha256 -r "$installer" | cut -c1-64)
text=$(printf 'miravolt-update-signature-2\n%s\n%s\n%s\n%s\n%s\n%s\n.' "$product" "$version" \
         "$url" "$sha256" "$size" "$expires")
text=${text%.}  # command substitution drops trailing line breaks; the dot kept the last one

# openssl writes the signature as DER (a sequence of the integers r and s); the updater takes
# them as two 32-byte numbers.
mapfile -t integers < <(printf '%s' "$text" | openssl dgst -sha256 -sign "$key" |
                        openssl asn1parse -inform DER | sed -n 's/.*INTEGER *://p')
if ((${#integers[@]} != 2)); then
  refuse "openssl gave no ECDSA signature with $key"
fi
signature=
for integer in "${integers[@]}"; do
  integer=${integer,,}
  while ((${#integer} < 64)); do integer=0$integer; done
  signature+=$integer
done

printf '[Update]\r\nAppVersion=%s\r\nInstallUrl=%s\r\nInstallSha256=%s\r\nInstallSize=%s\r\n' \
  "$version" "$url" "$sha256" "$size"
printf 'Expires=%s\r\nSignature=%s\r\n' "$expires" "$signature"
