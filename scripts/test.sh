#!/usr/bin/env bash
# Sets up the machine, builds every target and runs every test tier in one CTest run:
# the native unit tests, the Windows, script and end-to-end tests under wine64, and the 32-bit
# tier (the i686 build under the 32-bit Wine loader). Each tier boots its own Wine prefixes
# and X displays (one slot per test that may run at once), so no outer Xvfb is needed.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh --i686
# The test builds carry no publisher key (the signed cases build their own keyed updater), and
# without a key given here neither does dist/: build.sh says so loudly.
if [[ -z ${MIRAVOLT_UPDATE_PUBLIC_KEY:-} ]]; then
  export MIRAVOLT_UNSIGNED_UPDATES=1
fi
bash scripts/build.sh native win64 win32 i686

# One CTest run over the three build trees.
cat > build/CTestTestfile.cmake <<'CTEST'
subdirs("native")
subdirs("win64")
subdirs("i686")
CTEST

# Two at a time: each tree boots two slots (MIRAVOLT_WINE_SLOTS), so two tests of one tier
# never share a prefix or a display.
cd build
ctest --output-on-failure --timeout 600 -j2 "$@"
