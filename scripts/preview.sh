#!/usr/bin/env bash
# Opens the start page in miravolt-preview (the client's pages in headless chromium, the native
# side under Wine) and saves a picture of its window:
#   bash scripts/preview.sh [PICTURE.png]        default: build/win64/preview.png
#   bash scripts/preview.sh --docs               the README's pictures under docs/
# Builds what it needs (the win64 preset) and runs in a Wine prefix of its own,
# build/win64/preview-prefix.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh >/dev/null
[[ -d build/win64 ]] || cmake --preset win64 >/dev/null
cmake --build build/win64 --target miravolt-preview >/dev/null

export WINEPREFIX="$PWD/build/win64/preview-prefix" WINEDLLOVERRIDES="mscoree,mshtml=" \
  WINEDEBUG=-all PATH="$PWD/scripts/wine64-bin:$PATH"
bridge=(python3 tools/preview/bridge/preview_bridge.py build/win64/miravolt-preview.exe)

if [[ "${1:-}" == --docs ]]; then
  xvfb-run -a -s "-screen 0 1920x1080x24" bash -c '
    "$@" --screenshot docs/preview-start.png &&
    "$@" --split --screenshot docs/preview-split.png' bash "${bridge[@]}"
else
  xvfb-run -a -s "-screen 0 1920x1080x24" "${bridge[@]}" --screenshot \
    "${1:-build/win64/preview.png}"
fi
