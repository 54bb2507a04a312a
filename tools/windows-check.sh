#!/usr/bin/env bash
# The Windows build, checked on Linux: cross-compiles every target for 64-bit
# Windows with mingw-w64, runs the whole unit suite under wine, and makes one
# fetch run of fetchtarn.exe against tarnsim on a pseudo-terminal that wine
# serves as a COM port.
#
#   tools/windows-check.sh [WINDOWS_BUILD_DIR [NATIVE_BUILD_DIR]]
#
# Defaults: build-win (the cross build) and build-winhost (a native build of
# tarnsim alone), both in the source tree. Installs mingw-w64, wine and the
# GoogleTest sources (built with the cross compiler) with apt-get when they
# are missing. Uses a wine prefix of its own in a
# temporary folder and removes it at the end; stops only the wineserver of
# that prefix and the tarnsim it started. Exit status 0 when everything
# passed.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-win}
host_build=${2:-$root/build-winhost}
started=$(date +%s)

say() { printf '== %s\n' "$*"; }
fail() {
    printf 'windows-check: %s\n' "$*" >&2
    exit 1
}

# ---- Tools ------------------------------------------------------------------

packages=(g++-mingw-w64-x86-64 wine googletest cmake ninja-build g++)
missing=()
for p in "${packages[@]}"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    say "installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq "${missing[@]}" >/dev/null
fi

# Debian keeps the 64-bit loader out of PATH; its `wine` wrapper works too,
# but warns on every start when the 32-bit half is not installed.
if [ -x /usr/lib/wine/wine64 ]; then
    wine=/usr/lib/wine/wine64
else
    wine=$(command -v wine64 || command -v wine) || fail "no wine loader found"
fi

# ---- A wine prefix of our own -------------------------------------------------

work=$(mktemp -d "${TMPDIR:-/tmp}/skytarn-windows.XXXXXX")
tarnsim_pid=
export WINEPREFIX=$work/prefix WINEARCH=win64 WINEDEBUG=-all
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d"
unset DISPLAY WAYLAND_DISPLAY

finish() {
    local status=$?
    if [ -n "$tarnsim_pid" ]; then
        kill "$tarnsim_pid" 2>/dev/null || true
        wait "$tarnsim_pid" 2>/dev/null || true
    fi
    wineserver -k 2>/dev/null || true
    rm -rf "$work"
    say "windows check took $(($(date +%s) - started)) s"
    exit "$status"
}
trap finish EXIT

say "wine prefix $WINEPREFIX"
# One server for the whole check, started first so that wineboot uses it
# too: each later program then starts in well under a second instead of
# starting a server of its own.
mkdir -p "$WINEPREFIX"
wineserver -p
"$wine" wineboot -i >"$work/wineboot.log" 2>&1 || {
    cat "$work/wineboot.log" >&2
    fail "wineboot failed"
}

# ---- Cross build and unit suite -------------------------------------------------

# Test discovery runs the unit binary under wine at build time, which is why
# the prefix is set up first.
say "cross build in $build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" >"$work/configure.log" ||
    { cat "$work/configure.log" >&2; fail "configuring the cross build failed"; }
cmake --build "$build"

# One test at a time: the Windows C runtime's tmpfile() picks names that
# are unique only within a process, so test programs running side by side
# can take each other's temporary files. The whole suite takes some 20 s.
say "unit suite under wine"
# --no-tests=error: a suite that found no tests (discovery failed under
# wine, a build without them) must not pass for one that passed.
ctest --test-dir "$build" --output-on-failure --no-tests=error

# ---- End to end: fetchtarn.exe against tarnsim ------------------------------

fetchtarn=$build/fetch/fetchtarn.exe
[ -f "$fetchtarn" ] || fail "no $fetchtarn was built"

say "native tarnsim in $host_build"
cmake -S "$root" -B "$host_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DSKYTARN_TESTS=OFF >"$work/configure-host.log" ||
    { cat "$work/configure-host.log" >&2; fail "configuring the native build failed"; }
cmake --build "$host_build" --target tarnsim

port_link=$work/station-port
"$host_build/sim/tarnsim" --image "$root/sim/images/demo.img" --link "$port_link" \
    </dev/null >"$work/tarnsim.out" 2>"$work/tarnsim.err" &
tarnsim_pid=$!
for _ in $(seq 100); do
    [ -L "$port_link" ] && break
    kill -0 "$tarnsim_pid" 2>/dev/null || { cat "$work/tarnsim.err" >&2; fail "tarnsim ended"; }
    sleep 0.1
done
[ -L "$port_link" ] || fail "tarnsim made no link to its pty"

# Wine serves COMn from the devices named under this key. A link in
# dosdevices would not do: wine's mount manager rewrites it to the machine's
# real serial port whenever the server starts. The server reads the key when
# it starts, so it is restarted. COM12 has no bare Win32 name: it proves that
# a configured "COM12" is opened through the device namespace.
for port in COM1 COM12; do
    "$wine" reg add 'HKLM\Software\Wine\Ports' /v "$port" /t REG_SZ /d "$port_link" /f \
        >/dev/null 2>&1 || fail "could not map $port"
done
wineserver -k
wineserver -w
wineserver -p

# One run in a new working folder, with `port` as the configured device.
# Leaves the standard output in $run/out.txt.
fetch_run() {
    local port=$1
    run=$work/run-$port
    mkdir -p "$run"
    printf 'SERIAL_DEVICE %s\nTEMPERATURE C\nWIND_SPEED m/s\nRAIN mm\nPRESSURE hPa\n' "$port" \
        >"$run/skytarn.conf"
    local status=0
    (cd "$run" && timeout 120 "$wine" "$fetchtarn" >out.txt 2>err.txt) || status=$?
    tr -d '\r' <"$run/out.txt" >"$run/out.lf"
    if [ "$status" -ne 0 ]; then
        cat "$run/out.lf" "$run/err.txt" >&2
        fail "fetchtarn.exe with $port ended with status $status"
    fi
}

# The values of sim/images/demo.img, as fetchtarn prints them in metric units.
expected_values='Ti 21.4
To -3.5
DP -6.3
RHi 38
RHo 81
WS 4.2
DIR0 292.5
WC -8.8
R1h 0.00
R24h 1.20
Rtot 412.37
RP 1021.300
Tendency Rising
Forecast Sunny'

check_run() {
    local port=$1
    local lines
    lines=$(sed -n '3,$p' "$run/out.lf")
    if [ "$lines" != "$expected_values" ]; then
        diff <(printf '%s\n' "$expected_values") <(printf '%s\n' "$lines") >&2 || true
        fail "fetchtarn.exe with $port printed other values than the image holds"
    fi
    grep -Eq '^Date [0-9]{4}-[A-Z][a-z]{2}-[0-9]{2}$' "$run/out.lf" ||
        fail "no Date line from fetchtarn.exe with $port"
    grep -Eq '^Time [0-9]{2}:[0-9]{2}:[0-9]{2}$' "$run/out.lf" ||
        fail "no Time line from fetchtarn.exe with $port"

    local save="$run/Measurement Save.txt"
    [ -f "$save" ] || fail "fetchtarn.exe with $port wrote no Measurement Save.txt"
    # Written as text: on Windows every line ends in CR LF.
    if [ "$(grep -c $'\r$' "$save")" -ne "$(wc -l <"$save")" ]; then
        fail "Measurement Save.txt from $port has lines without CR LF"
    fi
    local saved
    saved=$(tr -d '\r' <"$save" | sed -n '5,18p')
    [ "$saved" = "$expected_values" ] || fail "Measurement Save.txt from $port holds other values"
    tr -d '\r' <"$save" | sed -n '19,21p' | tr '\n' ' ' |
        grep -qx 'UpdateBAT 0 UpdateSeconds 0 FetchDelay 0 ' ||
        fail "Measurement Save.txt from $port ends in other settings"
}

# The line's speed as tarnsim's pty has it between clients: each run sets
# 2400 baud and must put back what it found. (Only the speed: wine's
# mapping of a DCB onto the terminal's flags does not give back every flag
# it read.)
port_settings() { stty -F "$port_link" speed; }
settings_before=$(port_settings)

for port in COM1 COM12; do
    say "fetchtarn.exe on $port"
    fetch_run "$port"
    cat "$run/out.lf"
    check_run "$port"
    [ "$(port_settings)" = "$settings_before" ] ||
        fail "fetchtarn.exe on $port left the line's settings changed"
done

# The port was released: tarnsim served both runs and is still there.
kill -0 "$tarnsim_pid" 2>/dev/null || fail "tarnsim ended during the runs"
say "windows check passed"
