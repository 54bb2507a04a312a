#!/usr/bin/env bash
# Builds fetchtarn and tarnsim, serves the demo station image on a pseudo-
# terminal at the real line's speed, and runs fetchtarn against it in a
# scratch folder: the readings of a plausible winter day, no hardware needed.
#
#   tools/demo.sh [IMAGE]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
image=${1:-$top/sim/images/demo.img}

# The build's packages, installed when missing (as root), or named.
source "$top/tools/packages.sh"
missing=()
for p in "${build_packages[@]}"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    if [ "$(id -u)" -eq 0 ]; then
        "$top/tools/ensure-packages.sh" "${missing[@]}"
    else
        echo "demo: first install the build's packages:" >&2
        echo "  sudo apt-get install ${missing[*]}" >&2
        exit 1
    fi
fi

cmake --preset default >/dev/null
cmake --build --preset default --target fetchtarn tarnsim >/dev/null

work=$(mktemp -d)
sim_pid=
cleanup() {
    if [ -n "$sim_pid" ]; then
        kill "$sim_pid" 2>/dev/null || true
        wait "$sim_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

# tarnsim prints the pty it serves on its first line.
coproc SIM { exec "$top/build/tarnsim" --image "$image" --pace --log "$work/transfers.log"; }
sim_pid=$SIM_PID
read -r device <&"${SIM[0]}"
printf 'SERIAL_DEVICE %s\n' "$device" >"$work/skytarn.conf"

echo "tarnsim serves $image on $device"
echo
(cd "$work" && "$top/build/fetchtarn")
echo
echo "--- Measurement Save.txt, as the next run will find it:"
cat "$work/Measurement Save.txt"
