#!/usr/bin/env bash
# Writes a signed update description to standard output: section "Update" with "AppVersion",
# "InstallUrl", "InstallSha256" (of INSTALLER, lower case) and "Signature".
#
#   usage: sign-update.sh PRIVATE_KEY.pem PRODUCT_KEY APP_VERSION INSTALL_URL INSTALLER
#
# The signature is ECDSA P-256 over the SHA-256 digest of this UTF-8 text, each line ended by
# one LF (the last one too):
#   miravolt-update-signature-1
#   PRODUCT_KEY        (the updater's second argument: a description serves one product)
#   APP_VERSION
#   INSTALL_URL
#   the installer's SHA-256 in lower-case hexadecimal
# and is written as 128 hexadecimal digits: r then s, 32 bytes each, most significant first.
set -euo pipefail

if (($# != 5)); then
  echo "usage: $0 PRIVATE_KEY.pem PRODUCT_KEY APP_VERSION INSTALL_URL INSTALLER" >&2
  exit 2
fi
key=$1 product=$2 version=$3 url=$4 installer=$5

for value in "$product" "$version" "$url"; do
  # The updater reads values with the platform's profile reader, which drops blanks around a
  # value and the quotes around a quoted one: such a value would be signed as it is not read.
  if [[ $value == *$'\n'* || $value == *$'\r'* || $value =~ ^[[:space:]] ||
        $value =~ [[:space:]]$ || $value == \"*\" || $value == \'*\' ]]; then
    echo "$0: a value may not hold line breaks, start or end with blanks or be quoted: $value" >&2
    exit 1
  fi
done

sha256=$(openssl dgst -sha256 -r "$installer" | cut -c1-64)
text=$(printf 'miravolt-update-signature-1\n%s\n%s\n%s\n%s\n.' "$product" "$version" "$url" "$sha256")
text=${text%.}  # command substitution drops trailing line breaks; the dot kept the last one

# openssl writes the signature as DER (a sequence of the integers r and s); the updater takes
# them as two 32-byte numbers.
mapfile -t integers < <(printf '%s' "$text" | openssl dgst -sha256 -sign "$key" |
                        openssl asn1parse -inform DER | sed -n 's/.*INTEGER *://p')
if ((${#integers[@]} != 2)); then
  echo "$0: openssl gave no ECDSA signature; is $key a P-256 private key?" >&2
  exit 1
fi
signature=
for integer in "${integers[@]}"; do
  integer=${integer,,}
  while ((${#integer} < 64)); do integer=0$integer; done
  signature+=$integer
done

printf '[Update]\r\nAppVersion=%s\r\nInstallUrl=%s\r\nInstallSha256=%s\r\nSignature=%s\r\n' \
  "$version" "$url" "$sha256" "$signature"
