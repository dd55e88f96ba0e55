#!/usr/bin/env bash
# Times an update by the installer of the next version over the installed one: the installer
# made from today's installer script against the one made from the script of an earlier commit
# (the baseline), both from the same programs and pages, run alternately in one throwaway Wine
# prefix. Prints the median of each and their ratio. See docs/BENCHMARKS.md.
#
#   bench/run_installer_bench.sh [--runs N] [--baseline COMMIT] [--build-dir DIR] [--display N]
#
#   --runs      timed updates of each installer, alternating; the table shows the median
#               (default 7)
#   --baseline  the commit whose installer script is the baseline (default 850e5b6)
#   --build-dir a configured and built 64-bit Windows build tree (default build/win64)
#   --display   the X display number for Xvfb (default: a free one, chosen by xvfb-run -a)
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
self="$repo/bench/run_installer_bench.sh"
source "$repo/bench/driver_common.sh"

# ---- The measuring part: runs inside xvfb-run, started by the outer part below. ----
# Arguments: work_dir runs
if [[ "${1:-}" == "--measure" ]]; then
  shift
  work=$1 runs=$2
  mkdir -p "$WINEPREFIX"
  wineserver -p || { echo "wineserver did not start" >&2; exit 1; }
  wineboot -i </dev/null >"$work/wineboot.log" 2>&1 || { cat "$work/wineboot.log" >&2; exit 1; }
  install() {
    wine "$1" /S </dev/null >/dev/null 2>&1 || { echo "$1 failed" >&2; exit 1; }
  }
  for ((run = 0; run < runs; run++)); do
    # Alternating, so that a slower phase of the machine touches both alike.
    for variant in baseline today; do
      install "$work/base.exe"
      start=$(date +%s.%N)
      install "$work/$variant.exe"
      end=$(date +%s.%N)
      echo "$variant $start $end" >>"$work/times.txt"
    done
  done
  exit 0
fi

# ---- The outer part. ----
runs=7
baseline=850e5b6
build_dir="$repo/build/win64"
while [[ $# -gt 0 ]]; do
  case "$1" in
    --runs) runs=$2; shift 2 ;;
    --baseline) baseline=$2; shift 2 ;;
    --build-dir) build_dir=$(cd "$2" && pwd); shift 2 ;;
    --display) check_display "$2"; bench_display=$2; shift 2 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
done
[[ "$runs" =~ ^[1-9][0-9]*$ ]] || { echo "bad --runs: $runs" >&2; exit 2; }
for file in miravolt.exe update.exe res/index.html; do
  [[ -f "$build_dir/$file" ]] || { echo "$build_dir/$file missing: build first" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/installer-bench.XXXXXX")
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
  stop_measuring
  wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The installed version and the next one offered by both installers.
git -C "$repo" show "$baseline:installer/miravolt.nsi" >"$work/baseline.nsi"
make_installer() {  # NAME SCRIPT VERSION
  makensis -V2 -DVERSION="$3" -DARCH=amd64 -DPROGRAMS="$build_dir" -DPAGES="$build_dir/res" \
    -DOUTFILE="$work/$1.exe" "$2" >"$work/$1.log" 2>&1 || { cat "$work/$1.log" >&2; exit 1; }
}
make_installer base "$repo/installer/miravolt.nsi" 1.0.0
make_installer baseline "$work/baseline.nsi" 1.0.1
make_installer today "$repo/installer/miravolt.nsi" 1.0.1

echo "timing $runs updates of each installer ..." >&2
start_measuring "$self" --measure "$work" "$runs"
wait_measuring

python3 - "$work/times.txt" "$baseline" <<'EOF'
import statistics
import sys

times = {}
for line in open(sys.argv[1]):
    variant, start, end = line.split()
    times.setdefault(variant, []).append(float(end) - float(start))
base = statistics.median(times["baseline"])
today = statistics.median(times["today"])
print("| installer | runs | median s | min s | max s |")
print("|---|---|---|---|---|")
for name, label in (("baseline", "script of " + sys.argv[2]), ("today", "today's script")):
    t = times[name]
    print("| %s | %d | %.2f | %.2f | %.2f |" % (label, len(t), statistics.median(t), min(t), max(t)))
print()
print("today / baseline: %.2f" % (today / base))
EOF
