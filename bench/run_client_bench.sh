#!/usr/bin/env bash
# Times script calls into a page window against a minimal hand-written IDispatch in the same
# engine (script_bench.exe), and the client's start-up against a minimal one-dialog program
# (startup_bench.exe, startup_baseline.exe), all under Wine in one throwaway prefix; prints one
# table each, with ratios against the baselines of the same run. See bench/README.md.
#
#   bench/run_client_bench.sh [--calls N] [--runs N] [--starts N] [--build-dir DIR]
#                             [--display N]
#
#   --calls     calls per script loop (default 100000)
#   --runs      timed runs of each script loop; the table shows the median (default 3)
#   --starts    timed starts of each program, alternating; the table shows the median
#               (default 5)
#   --build-dir where the benchmark programs are built (default build/bench)
#   --display   the X display number for Xvfb (default: a free one, chosen by xvfb-run -a)
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
self="$repo/bench/run_client_bench.sh"
source "$repo/bench/driver_common.sh"

# ---- The measuring part: runs inside xvfb-run, started by the outer part below. ----
# Arguments: bench_dir work_dir calls runs starts results_file
if [[ "${1:-}" == "--measure" ]]; then
  shift
  bench_dir=$1 work=$2 calls=$3 runs=$4 starts=$5 results=$6
  # One wineserver for the whole run, so that no start pays for starting it.
  mkdir -p "$WINEPREFIX"
  wineserver -p || { echo "wineserver did not start" >&2; exit 1; }
  wineboot -i </dev/null >"$work/wineboot.log" 2>&1 || {
    cat "$work/wineboot.log" >&2
    exit 1
  }

  echo "script calls ..." >&2
  wine "$bench_dir/script_bench.exe" --calls "$calls" --runs "$runs" </dev/null \
    >"$work/script.txt" || {
    cat "$work/script.txt" >&2
    echo "script_bench failed" >&2
    exit 1
  }
  tr -d '\r' <"$work/script.txt" | awk '$1 == "case" { print "script", $2, $3 }' >>"$results"

  echo "start-up ..." >&2
  # The first start of each is a warm-up (the program files and Wine's libraries into the page
  # cache) and is not counted; then they alternate.
  for ((i = 0; i <= starts; i++)); do
    for program in startup_baseline startup_bench; do
      wine "$bench_dir/$program.exe" </dev/null >"$work/$program.txt" || {
        cat "$work/$program.txt" >&2
        echo "$program failed" >&2
        exit 1
      }
      if ((i > 0)); then
        tr -d '\r' <"$work/$program.txt" | awk -v p="$program" 'NF == 2 { print p, $1, $2 }' \
          >>"$results"
      fi
    done
  done
  wineserver -k 2>/dev/null || true
  exit 0
fi

# ---- The outer part: packages, build, prefix, clean-up. ----
calls=100000
runs=3
starts=5
build_dir="$repo/build/bench"
while (($#)); do
  case "$1" in
    --calls) calls=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --starts) starts=$2; shift 2 ;;
    --build-dir) build_dir=$(realpath -m "$2"); shift 2 ;;
    --display) check_display "$2" || exit 2; bench_display=$2; shift 2 ;;
    -h | --help) sed -n '2,15p' "$self"; exit 0 ;;
    *) echo "unknown argument: $1 (see --help)" >&2; exit 2 ;;
  esac
done
for value in "$calls" "$runs" "$starts"; do
  [[ "$value" =~ ^[1-9][0-9]{0,7}$ ]] || { echo "bad count: $value" >&2; exit 2; }
done

"$repo/scripts/setup.sh" >&2

for target in script_bench startup_bench startup_baseline; do
  build_bench_program "$build_dir" "$target" || exit 1
done

work=$(mktemp -d "${TMPDIR:-/tmp}/miravolt-client-bench.XXXXXX")
export WINEPREFIX="$work/wineprefix" WINEDLLOVERRIDES=mscoree,mshtml= WINEDEBUG=-all

cleanup() {
  local status=$?
  trap - EXIT INT TERM
  stop_measuring
  if [[ -d "$WINEPREFIX" ]]; then wineserver -k 2>/dev/null || true; fi
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

results="$work/results.txt"
: >"$results"
echo "measuring under Wine ..." >&2
start_measuring "$self" --measure "$build_dir/bench" "$work" "$calls" "$runs" "$starts" "$results"
wait_measuring || exit 1

echo
echo "Script calls from JScript in a page window with the script-only browser (under Wine),"
echo "$calls calls per loop, median of $runs loops. net = per call less the empty loop's"
echo "iteration; plain = a minimal hand-written IDispatch with one method, in the same engine."
echo
awk '
  $1 == "script" { t[$2] = $3; order[++n] = $2 }
  END {
    loop = t["empty_loop"]; plain = t["plain_dispatch"] - loop
    printf "%-24s %12s %12s %14s %11s\n", "call", "us per call", "net us", "net calls/s",
           "net/plain"
    for (i = 1; i <= n; ++i) {
      c = order[i]
      if (c == "empty_loop") {
        printf "%-24s %12.3f %12s %14s %11s\n", "(empty loop)", t[c] * 1e6, "-", "-", "-"
        continue
      }
      net = t[c] - loop
      printf "%-24s %12.3f %12.3f %14.0f %11s\n", c, t[c] * 1e6, net * 1e6,
             (net > 0 ? 1 / net : 0), (plain > 0 ? sprintf("%.2f", net / plain) : "-")
    }
  }
' "$results"

echo
echo "Start-up (under Wine), median of $starts starts each, alternating: milliseconds from"
echo "process creation to the window created and to the first run of a timer it set then;"
echo "memory 0.5 s later, idle. baseline = a minimal program showing one dialog."
echo
awk '
  function median(p, k,   n, i, j, v, x) {
    n = split(values[p, k], v, " ")
    for (i = 2; i <= n; ++i) { x = v[i]; for (j = i - 1; j >= 1 && v[j] > x; --j) v[j + 1] = v[j]; v[j + 1] = x }
    return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
  }
  $1 ~ /^startup_/ { values[$1, $2] = values[$1, $2] " " $3 }
  END {
    split("created_ms first_timer_ms working_set_bytes private_working_set_bytes commit_bytes",
          keys, " ")
    split("window created (ms)|first timer run (ms)|working set (MiB)|private working set (MiB)|" \
          "commit charge (MiB)", names, "|")
    printf "%-26s %10s %10s %16s\n", "", "baseline", "client", "client/baseline"
    for (k = 1; k <= 5; ++k) {
      b = median("startup_baseline", keys[k]); c = median("startup_bench", keys[k])
      if (k > 2) { b /= 1048576; c /= 1048576 }
      if (b < 0 || c < 0) { printf "%-26s %10s %10s %16s\n", names[k], "-", "-", "-"; continue }
      printf "%-26s %10.1f %10.1f %16s\n", names[k], b, c,
             (b > 0 ? sprintf("%.2f", c / b) : "-")
    }
  }
' "$results"
