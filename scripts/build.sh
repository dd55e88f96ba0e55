#!/usr/bin/env bash
# Configures and builds the given presets (default: all three) and lays out dist/: the 32-bit
# programs with the sample pages beside them, and their installer miravolt-setup.exe.
#
# The deliverables' update.exe needs to be told which updates it follows: the environment
# variable MIRAVOLT_UPDATE_PUBLIC_KEY holds the publisher's public key (or two, separated by
# ";"), or MIRAVOLT_UNSIGNED_UPDATES=1 builds one that follows unsigned descriptions, which is
# for tests only. With neither the win32 build stops.
set -euo pipefail
cd "$(dirname "$0")/.."

presets=("$@")
((${#presets[@]})) || presets=(native win64 win32)

for preset in "${presets[@]}"; do
  echo "== build $preset"
  options=()
  if [[ $preset == win32 ]]; then
    if [[ -n ${MIRAVOLT_UPDATE_PUBLIC_KEY:-} ]]; then
      echo "== win32: update.exe follows only descriptions signed by the key(s) in" \
           "MIRAVOLT_UPDATE_PUBLIC_KEY"
      options=(-DMIRAVOLT_UPDATE_PUBLIC_KEY="$MIRAVOLT_UPDATE_PUBLIC_KEY"
               -DMIRAVOLT_UNSIGNED_UPDATES=OFF)
    elif [[ ${MIRAVOLT_UNSIGNED_UPDATES:-} == 1 ]]; then
      echo "== win32: WARNING: update.exe is built WITHOUT a publisher key: it follows unsigned" \
           "update descriptions and runs any installer a server names. Not for release."
      options=(-DMIRAVOLT_UPDATE_PUBLIC_KEY= -DMIRAVOLT_UNSIGNED_UPDATES=ON)
    else
      echo "$0: the win32 build needs MIRAVOLT_UPDATE_PUBLIC_KEY (the publisher's public key," \
           "see README \"Signed updates\") or MIRAVOLT_UNSIGNED_UPDATES=1 (an updater that" \
           "follows unsigned descriptions, for tests)" >&2
      exit 1
    fi
  fi
  cmake --preset "$preset" "${options[@]}" >/dev/null
  cmake --build --preset "$preset"
done

if [[ " ${presets[*]} " == *" win32 "* ]]; then
  rm -rf dist
  mkdir -p dist
  cp build/win32/miravolt.exe build/win32/update.exe dist/
  cp -r res dist/res
  cp build/win32/res/jquery.min.js dist/res/  # from Debian's libjs-jquery, not in the repo
  cp build/win32/miravolt-setup.exe dist/
  echo "== dist/: $(cd dist && echo *)"
fi
