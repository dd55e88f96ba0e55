#!/usr/bin/env bash
# Times the page download and upload services (DownLoadFile, UploadFile) against curl and plain
# WinInet loops (one with the services' own copy block, one with 64 KiB, and any others asked
# for), and the updater's download with and without its progress reports, all on one
# loopback nginx server started here; prints tables of times, ratios and peak working sets.
# See bench/README.md.
#
#   bench/run_transfer_bench.sh [--sizes 1,16,128,512] [--quick] [--runs N] [--port N]
#                               [--blocks KIB,...] [--no-updater] [--build-dir DIR]
#                               [--display N]
#
#   --sizes      file sizes in MiB, comma-separated (default 1,16,128,512)
#   --quick      the same as --sizes 1,16
#   --runs       timed runs per transfer; the tables show the median (default 3)
#   --port       the loopback port for nginx (default: a free one)
#   --blocks     more WinInet loop buffer sizes in KiB to compare, e.g. 256,1024 (a table of
#                their own; the services' block and 64 KiB always run)
#   --no-updater skip the updater's download (4000-byte chunks: the slowest part of a run)
#   --build-dir  where the benchmark programs are built (default build/bench)
#   --display    the X display number for Xvfb (default: a free one, chosen by xvfb-run -a)
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
self="$repo/bench/run_transfer_bench.sh"
source "$repo/bench/driver_common.sh"

# ---- The measuring part: runs inside xvfb-run, started by the outer part below. ----
# Arguments: exe work_dir url_base runs results_file sizes...
if [[ "${1:-}" == "--measure" ]]; then
  shift
  bench_dir=$1 work=$2 base=$3 runs=$4 blocks=$5 updater=$6 results=$7
  shift 7

  wine_path() { printf 'Z:%s' "${1//\//\\}"; }

  # The median of the numbers on standard input.
  median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2];
                                                   else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

  # curl_time download|upload FILE SIZE_BYTES: the median of the runs' total times; fails when a
  # transfer moved fewer bytes than the file holds.
  curl_time() {
    local kind=$1 file=$2 bytes=$3 i line seconds moved
    local times=()
    for ((i = 0; i <= runs; i++)); do
      if [[ "$kind" == download ]]; then
        line=$(curl -sS --fail -o "$work/curl.out" -w '%{time_total} %{size_download}' \
          "$base/files/$(basename "$file")")
      else
        # "Expect:" off: nginx answers at once, and curl must still send the whole body.
        line=$(curl -sS --fail -o /dev/null -H 'Expect:' \
          -F "file=@$file;type=application/octet-stream;filename=bench.bin" \
          -w '%{time_total} %{size_upload}' "$base/upload")
      fi
      read -r seconds moved <<<"$line"
      if ((moved < bytes)); then
        echo "curl $kind of $file moved $moved of $bytes bytes" >&2
        return 1
      fi
      # The first run warms up and is not counted, as in the Windows programs.
      if ((i > 0)); then times+=("$seconds"); fi
    done
    printf '%s\n' "${times[@]}" | median
  }

  # run_program NAME MIB ARGUMENTS...: runs NAME.exe and adds its "key value" lines to the
  # results as "MIB key value".
  run_program() {
    local name=$1 mib=$2
    shift 2
    wine "$bench_dir/$name.exe" "$@" >"$work/$name-$mib.txt" </dev/null || {
      cat "$work/$name-$mib.txt" >&2
      echo "$name failed for $mib MiB" >&2
      return 1
    }
    tr -d '\r' <"$work/$name-$mib.txt" | awk -v mib="$mib" 'NF == 2 { print mib, $1, $2 }' \
      >>"$results"
  }

  wineboot -i </dev/null >"$work/wineboot.log" 2>&1 || {
    cat "$work/wineboot.log" >&2
    exit 1
  }
  for mib in "$@"; do
    file="$work/files/bench-$mib.bin"
    bytes=$((mib * 1024 * 1024))
    echo "measuring $mib MiB ..." >&2
    run_program transfer_bench "$mib" --download-url "$base/files/bench-$mib.bin" \
      --upload-url "$base/upload" --file "$(wine_path "$file")" \
      --out "$(wine_path "$work/ours.out")" --runs "$runs" --blocks "$blocks" || exit 1
    if [[ "$updater" == 1 ]]; then
      run_program progress_bench "$mib" --url "$base/files/bench-$mib.bin" \
        --out "$(wine_path "$work/updater.out")" --bytes "$bytes" --runs "$runs" || exit 1
    fi
    echo "$mib curl_download_s $(curl_time download "$file" "$bytes")" >>"$results"
    echo "$mib curl_upload_s $(curl_time upload "$file" "$bytes")" >>"$results"
    rm -f "$work/curl.out"
  done
  wineserver -k 2>/dev/null || true
  exit 0
fi

# ---- The outer part: packages, build, files, server, clean-up. ----
sizes=1,16,128,512
runs=3
port=
extra_blocks=
updater=1
build_dir="$repo/build/bench"
while (($#)); do
  case "$1" in
    --sizes) sizes=$2; shift 2 ;;
    --quick) sizes=1,16; shift ;;
    --runs) runs=$2; shift 2 ;;
    --port) port=$2; shift 2 ;;
    --blocks) extra_blocks=$2; shift 2 ;;
    --no-updater) updater=0; shift ;;
    --build-dir) build_dir=$(realpath -m "$2"); shift 2 ;;
    --display) check_display "$2" || exit 2; bench_display=$2; shift 2 ;;
    -h | --help) sed -n '2,21p' "$self"; exit 0 ;;
    *) echo "unknown argument: $1 (see --help)" >&2; exit 2 ;;
  esac
done
IFS=, read -r -a size_list <<<"$sizes"
for mib in "${size_list[@]}"; do
  [[ "$mib" =~ ^[1-9][0-9]*$ ]] || { echo "bad size: $mib (whole MiB)" >&2; exit 2; }
done
[[ "$runs" =~ ^[1-9][0-9]*$ ]] || { echo "bad run count: $runs" >&2; exit 2; }
[[ -z "$extra_blocks" || "$extra_blocks" =~ ^[1-9][0-9]{0,4}(,[1-9][0-9]{0,4})*$ ]] ||
  { echo "bad blocks: $extra_blocks (comma-separated KiB)" >&2; exit 2; }

# The services' copy block, read from their source so that the same-block loop follows it.
same_block_bytes=$(sed -n 's/^constexpr DWORD kBlockBytes = \([0-9* ]*\);.*/\1/p' \
  "$repo/src/http/http_file.cpp")
[[ -n "$same_block_bytes" ]] ||
  { echo "cannot find the copy block (kBlockBytes) in src/http/http_file.cpp" >&2; exit 1; }
same_kib=$(((same_block_bytes) / 1024))
blocks=$same_kib
for kib in 64 ${extra_blocks//,/ }; do
  [[ ",$blocks," == *",$kib,"* ]] || blocks+=",$kib"
done

# Packages: the project's own, plus the server and the outside baseline. On a ready machine
# this only checks.
"$repo/scripts/setup.sh" nginx curl >&2
nginx_bin=$(command -v nginx || echo /usr/sbin/nginx)

build_bench_program "$build_dir" transfer_bench || exit 1
if ((updater)); then build_bench_program "$build_dir" progress_bench || exit 1; fi

work=$(mktemp -d "${TMPDIR:-/tmp}/miravolt-bench.XXXXXX")
export WINEPREFIX="$work/wineprefix" WINEDLLOVERRIDES=mscoree,mshtml= WINEDEBUG=-all
nginx_conf="$work/nginx/nginx.conf"

stop_nginx() {
  local pid_file="$work/nginx/nginx.pid" pid i
  [[ -s "$pid_file" ]] || return 0
  pid=$(cat "$pid_file")
  kill -TERM "$pid" 2>/dev/null || return 0
  for ((i = 0; i < 50; i++)); do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null || true
}


cleanup() {
  local status=$?
  trap - EXIT INT TERM
  stop_measuring
  stop_nginx
  if [[ -d "$WINEPREFIX" ]]; then wineserver -k 2>/dev/null || true; fi
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

echo "creating test files in $work/files ..." >&2
mkdir -p "$work/files" "$work/nginx/temp"
for mib in "${size_list[@]}"; do
  head -c $((mib * 1024 * 1024)) /dev/urandom >"$work/files/bench-$mib.bin"
done

# nginx serves the files for download and takes uploads at /upload: it answers 200 at once
# and reads and drops the body (no temporary file). The lingering limits are raised so that a
# slow client may go on sending the body after the answer.
write_nginx_conf() {
  local user_line=
  # Workers of a root master would run as nobody, who cannot read the private work folder.
  ((EUID == 0)) && user_line="user root;"
  cat >"$nginx_conf" <<EOF
$user_line
worker_processes 1;
daemon on;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log warn;
events { worker_connections 64; }
http {
  access_log off;
  default_type application/octet-stream;
  sendfile on;
  client_body_temp_path $work/nginx/temp/body;
  proxy_temp_path $work/nginx/temp/proxy;
  fastcgi_temp_path $work/nginx/temp/fastcgi;
  uwsgi_temp_path $work/nginx/temp/uwsgi;
  scgi_temp_path $work/nginx/temp/scgi;
  server {
    listen 127.0.0.1:$1;
    client_max_body_size 0;
    lingering_time 1h;
    lingering_timeout 60s;
    location /files/ { alias $work/files/; }
    location = /upload { return 200; }
  }
}
EOF
}

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# A port taken between choosing and binding gets another try with a new one.
started=
for ((attempt = 0; attempt < 5; attempt++)); do
  try_port=${port:-$(free_port)}
  write_nginx_conf "$try_port"
  if "$nginx_bin" -p "$work/nginx" -c "$nginx_conf" -e "$work/nginx/error.log" 2>>"$work/nginx/start.log"; then
    started=$try_port
    break
  fi
  [[ -n "$port" ]] && break
done
if [[ -z "$started" ]]; then
  echo "nginx did not start:" >&2
  cat "$work/nginx/start.log" "$work/nginx/error.log" 2>/dev/null >&2
  exit 1
fi
base="http://127.0.0.1:$started"
for ((i = 0; i < 50; i++)); do
  curl -s -o /dev/null --fail "$base/files/bench-${size_list[0]}.bin" -r 0-0 && break
  sleep 0.1
done

results="$work/results.tsv"
: >"$results"
echo "nginx on $base; measuring under Wine ..." >&2
start_measuring "$self" --measure "$build_dir/bench" "$work" "$base" "$runs" "$blocks" "$updater" \
  "$results" "${size_list[@]}"
if ! wait_measuring; then
  cat "$work/nginx/error.log" >&2 2>/dev/null || true
  exit 1
fi

echo
echo "Transfers over loopback to nginx $("$nginx_bin" -v 2>&1 | sed 's/.*nginx\///'), median of $runs runs."
echo "ours = DownLoadFile / UploadFile, same block = plain WinInet loop with the services' block"
echo "($same_kib KiB), 64K = the same loop with 64 KiB (all under Wine), curl = native curl"
echo "$(curl --version | awk 'NR == 1 { print $2 }'). Times in seconds; peak WS = the program's peak after our transfers."
echo
awk -v same="$same_kib" -v blocks="$blocks" -v updater="$updater" '
  function ratio(a, b) { return b > 0 ? sprintf("%.2f", a / b) : "-" }
  { v[$1, $2] = $3; if (!(($1) in seen)) { seen[$1] = 1; order[++n] = $1 } }
  END {
    printf "%-9s %8s %9s %10s %9s %9s %10s %10s %10s %8s\n", "transfer", "size", "ours",
           "same block", "64K", "curl", "ours/same", "ours/64K", "ours/curl", "peak WS"
    for (i = 1; i <= n; ++i) {
      m = order[i]
      for (k = 0; k < 2; ++k) {
        kind = k ? "upload" : "download"
        ours = v[m, "ours_" kind "_s"]; s = v[m, "wininet_" same "k_" kind "_s"]
        w = v[m, "wininet_64k_" kind "_s"]; c = v[m, "curl_" kind "_s"]
        printf "%-9s %4d MiB %9.4f %10.4f %9.4f %9.4f %10s %10s %10s %4.1f MiB\n", kind, m, ours,
               s, w, c, ratio(ours, s), ratio(ours, w), ratio(ours, c),
               v[m, "peak_ws_bytes"] / 1048576
        start = v[m, "peak_ws_start_bytes"]
      }
    }
    printf "\npeak working set of the program before any transfer: %.1f MiB\n", start / 1048576

    count = split(blocks, kib, ",")
    if (count > 2) {
      printf "\nWinInet loop by buffer size: seconds, and the ratio against 64 KiB in brackets\n"
      printf "%-9s %8s", "transfer", "size"
      for (b = 1; b <= count; ++b) printf " %17s", kib[b] " KiB"
      printf "\n"
      for (i = 1; i <= n; ++i) {
        m = order[i]
        for (k = 0; k < 2; ++k) {
          kind = k ? "upload" : "download"
          printf "%-9s %4d MiB", kind, m
          w = v[m, "wininet_64k_" kind "_s"]
          for (b = 1; b <= count; ++b) {
            t = v[m, "wininet_" kib[b] "k_" kind "_s"]
            printf " %9.4f (%5s)", t, ratio(t, w)
          }
          printf "\n"
        }
      }
    }

    if (updater == 1) {
      printf "\nUpdater download (4000-byte chunks, same server and files): with the progress"
      printf "\nreports its worker sends against the same download reporting nothing\n"
      printf "%8s %12s %12s %16s %9s\n", "size", "reports", "no reports", "reports/none",
             "reports"
      for (i = 1; i <= n; ++i) {
        m = order[i]
        r = v[m, "updater_reports_s"]; p = v[m, "updater_plain_s"]
        printf "%4d MiB %12.4f %12.4f %16s %9d\n", m, r, p, ratio(r, p), v[m, "reports"]
      }
    }
  }
' "$results"
