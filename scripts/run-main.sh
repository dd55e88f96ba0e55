#!/usr/bin/env bash
# The main job: sets up the machine, builds dist/ (the 32-bit programs with res/ beside them
# and their installer miravolt-setup.exe) and the x86_64 build, then under Wine, in a throwaway
# prefix, installs the x86_64 installer silently, starts the installed client, runs the start
# page's logic headless, and runs a whole update with the installed updater against a loopback
# update server that offers the next version. Every process it starts is ended before it ends.
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ "${1:-}" != --show ]]; then
  bash scripts/setup.sh
  # dist/ carries the publisher's key when MIRAVOLT_UPDATE_PUBLIC_KEY gives one. This job has
  # none: its dist/ updater follows unsigned descriptions, and says so; the update shown below
  # is run by an updater built with a key made for this run.
  if [[ -n ${MIRAVOLT_UPDATE_PUBLIC_KEY:-} ]]; then
    echo "== dist/: update.exe built with the publisher key(s) in MIRAVOLT_UPDATE_PUBLIC_KEY"
  else
    echo "== dist/: no publisher key given (MIRAVOLT_UPDATE_PUBLIC_KEY): its update.exe is" \
         "built UNSIGNED, for this demonstration only"
    export MIRAVOLT_UNSIGNED_UPDATES=1
  fi
  bash scripts/build.sh win32 win64
  # The client needs a display: an invisible one when there is none.
  if [[ -n "${DISPLAY:-}" ]]; then
    bash "$0" --show
  else
    xvfb-run -a bash "$0" --show
  fi
  echo "== dist/ holds the deliverables: $(cd dist && echo *)"
  exit
fi

# The demonstration uses the x86_64 build of the same sources and its installer, the build the
# Windows tests run; the 32-bit deliverables go through the 32-bit test tier.
build=build/win64
work="$PWD/build/main"
product=Miravolt
version_file=version.ini
uninstall_key='HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\Miravolt'
install_dir='C:\Program Files\Miravolt'
# Under Wine no document arrives, so the client's window keeps its template's caption instead
# of the page's title "Miravolt"; the updater is told the title the window really has.
client_title='对话框'

rm -rf "$work"
mkdir -p "$work/downloads" "$work/updates"
export WINEPREFIX="$work/prefix" WINEDLLOVERRIDES="mscoree,mshtml=" WINEDEBUG=-all
# The 64-bit loader for every wine command, even where the 32-bit runtime is installed.
export PATH="$PWD/scripts/wine64-bin:$PATH"
export LANG=C.UTF-8 LC_ALL=C.UTF-8

server=""
finish() {
  if [[ -n "$server" ]]; then
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
  fi
  # Ends every Windows process of the throwaway prefix: all of them were started here.
  wineserver -k 2>/dev/null || true
}
trap finish EXIT

entry_value() {
  wine reg query "$uninstall_key" /v "$1" 2>/dev/null | tr -d '\r' |
    sed -n "s/^ *$1 *REG_[A-Z_]* *//p"
}

show_installation() {
  echo "   uninstall entry: DisplayVersion $(entry_value DisplayVersion), SourceID" \
       "$(entry_value SourceID), UninstallString $(entry_value UninstallString)"
  local file
  file=$(winepath -u "$install_dir\\$version_file")
  echo "   $version_file: $(tr -d '\r' <"$file" | tr '\n' ' ')"
}

echo "== preparing a throwaway Wine prefix in $WINEPREFIX"
mkdir -p "$WINEPREFIX"
wineboot -i >/dev/null 2>&1

# A channel names its copy of the installer: the client takes the source ID from the name.
installer="$work/downloads/miravolt_1024.exe"
cp "$build/miravolt-setup.exe" "$installer"
echo "== installing silently: $installer /S"
timeout 120 wine "$installer" /S && code=0 || code=$?
echo "   exit code $code; installed into $install_dir"
show_installation

echo "== starting the installed client: $install_dir\\miravolt.exe"
wine "$install_dir\\miravolt.exe" >/dev/null 2>&1 &
client=$!
sleep 5
if kill -0 "$client" 2>/dev/null; then
  echo "   the client is running and holds its page window (Wine has no HTML engine, so the"
  echo "   window stays transparent here; on Windows it shows res/index.html)"
else
  echo "   the client ended early" >&2
fi
echo "== the start page's logic, run headless: miravolt-script res/app.js"
timeout 60 wine "$build/miravolt-script.exe" "$install_dir\\res\\app.js" || true
# Without a rendered page the client cannot act on a close request; its page's part is played
# by the headless main window below.
wine taskkill /f /im miravolt.exe >/dev/null 2>&1 || true
wait "$client" 2>/dev/null || true

echo "== the update server on 127.0.0.1 offers the next version"
next_installer=miravolt-setup-next.exe
cp "$build/$next_installer" "$work/updates/"
python3 scripts/update_server.py "$work/updates" "$work/port" &
server=$!
for _ in $(seq 50); do [[ -s "$work/port" ]] && break; sleep 0.1; done
base="http://127.0.0.1:$(cat "$work/port")"
next_version=$(cat "$build/miravolt-setup-next.version")
echo "   $base/Update.ini offers $next_version, $base/$next_installer is its installer"

echo "== the publisher signs the description with a key made for this run"
public_key=$(bash scripts/update-key.sh "$work/publisher.pem")
echo "   public key built into the updater: ${public_key:0:16}..."
bash scripts/sign-update.sh "$work/publisher.pem" "$product" "$next_version" \
  "$base/$next_installer" "$work/updates/$next_installer" >"$work/updates/Update.ini"
# Signed for 30 days (sign-update.sh's default): the updater refuses it after its "Expires".
sed 's/^/   /' "$work/updates/Update.ini"
echo "== the updater of a publisher's build trusts only that key; it replaces the installed one"
cmake --preset win64 -B "$PWD/build/main-keyed" -DMIRAVOLT_TESTS=OFF \
  -DMIRAVOLT_UNSIGNED_UPDATES=OFF -DMIRAVOLT_UPDATE_PUBLIC_KEY="$public_key" >/dev/null
cmake --build "$PWD/build/main-keyed" --target update >/dev/null
cp "$PWD/build/main-keyed/update.exe" "$(winepath -u "$install_dir\\update.exe")"

echo "== the installed client's page waits in the client's main window (headless)"
timeout 150 wine "$build/miravolt-script.exe" --class main "$(winepath -w scripts/main_client.js)" &
page=$!
sleep 3

echo "== running the installed updater: $install_dir\\update.exe"
timeout 180 wine "$install_dir\\update.exe" "$base/Update.ini" "$product" "$version_file" \
  "$client_title" "$product" && code=0 || code=$?
echo "   update.exe ended with exit code $code"
wait "$page" 2>/dev/null || true
echo "== after the update"
show_installation
if wine taskkill /f /im miravolt.exe >/dev/null 2>&1; then
  echo "   the client was started again from $install_dir (ended here)"
else
  echo "   the client was not started again" >&2
fi
if [[ "$(entry_value DisplayVersion)" != "$next_version" ]]; then
  echo "== the update did not install $next_version" >&2
  exit 1
fi
