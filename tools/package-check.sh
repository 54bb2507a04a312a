#!/usr/bin/env bash
# The Debian package, built and checked: a release build, `cpack -G DEB`,
# its contents (dpkg-deb -c) and its dependencies against the shared
# libraries the programs link, the programs run from an extracted copy
# (dpkg-deb -x) against the simulator, lintian without an error, and, when
# run as root, `apt install ./FILE`, the installed units verified, and a
# purge that leaves no file behind.
#
#   tools/package-check.sh [BUILD_DIR]
#
# Default build folder: build-pkg in the source tree. The package is left
# there. Installs what it needs with apt-get when it is missing. The
# install step holds a lock, since every checkout on the machine shares
# one package database; it is skipped (and says so) when not root, or when
# a skytarn package is installed already. Exit status 0 when every check
# passed.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-pkg}
started=$(date +%s)
# shellcheck source=../tests/install/tree_checks.sh
source "$root/tests/install/tree_checks.sh"
# shellcheck source=tarnsim-link.sh
source "$root/tools/tarnsim-link.sh"

say() { printf '== %s\n' "$*"; }
fail() {
    printf 'package-check: %s\n' "$*" >&2
    exit 1
}

"$root/tools/ensure-packages.sh" cmake ninja-build g++ dpkg-dev lintian systemd man-db gzip

work=$(mktemp -d "${TMPDIR:-/tmp}/skytarn-package.XXXXXX")
tarnsim_pid=
finish() {
    local status=$?
    if [ -n "$tarnsim_pid" ]; then
        kill "$tarnsim_pid" 2>/dev/null || true
        wait "$tarnsim_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
    say "package check took $(($(date +%s) - started)) s"
    exit "$status"
}
trap finish EXIT

# ---- Release build and package ------------------------------------------------

say "release build in $build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSKYTARN_TESTS=OFF \
    >"$work/configure.log" || { cat "$work/configure.log" >&2; fail "configuring failed"; }
cmake --build "$build" --target fetchtarn skytarn tarnsim skytarn_packaging_files
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
rm -f "$build"/skytarn_*.deb
(cd "$build" && cpack -G DEB >"$work/cpack.log") || { cat "$work/cpack.log" >&2; fail "cpack failed"; }
deb=$(ls "$build"/skytarn_*.deb)
say "package $deb"

# ---- Contents ---------------------------------------------------------------------

dpkg-deb -c "$deb" >"$work/contents.txt"
# The file list, as the tree checks read it: paths under usr/.
awk '$1 !~ /^d/ { print $6 }' "$work/contents.txt" | sed 's|^\./usr/||' | sort >"$work/files.txt"
expected=$(grep -v '^#' "$root/tests/install/installed_files.txt" | sort)
if [ "$expected" != "$(cat "$work/files.txt")" ]; then
    diff <(printf '%s\n' "$expected") "$work/files.txt" >&2 || true
    fail "the package holds other files than tests/install/installed_files.txt"
fi
awk '$2 != "root/root" { print }' "$work/contents.txt" | grep . && fail "files not owned by root"
say "contents: $(wc -l <"$work/files.txt") files, all root/root"

# Every shared library a program links must come from a package named in
# Depends: dpkg-shlibdeps found them, and a sink's new library shows up.
depends=$(dpkg-deb -f "$deb" Depends)
[ -n "$depends" ] || fail "the package has no Depends"
dpkg-deb -x "$deb" "$work/x"
for program in fetchtarn skytarn tarnsim; do
    for library in $(objdump -p "$work/x/usr/bin/$program" | awk '$1 == "NEEDED" { print $2 }'); do
        path=$(ldconfig -p | awk -v l="$library" '$1 == l && /x86-64|x86_64/ { print $NF; exit }')
        [ -n "$path" ] || fail "$program links $library, which is not installed here"
        owner=$(dpkg -S "$(readlink -f "$path")" 2>/dev/null | head -1 | cut -d: -f1) ||
            owner=$(dpkg -S "$path" | head -1 | cut -d: -f1)
        case ", $depends" in
        *", $owner "* | *", $owner,"* | *", $owner") ;;
        *) fail "$program links $library of $owner, which Depends ($depends) lacks" ;;
        esac
    done
done
say "depends: $depends"

# ---- The extracted copy ---------------------------------------------------------------

tree=$work/x/usr
check_programs "$tree" "$version" || fail "the extracted programs do not run"
check_man_pages "$tree" || fail "a manual page has warnings"
check_completion "$tree" || fail "the bash completion does not complete"
# The service names /usr/bin/skytarn, which exists only once installed:
# verify a copy that names the extracted one.
mkdir -p "$work/units/lib/systemd/system"
sed "s|^ExecStart=/usr/bin/|ExecStart=$tree/bin/|" "$tree/lib/systemd/system/skytarn-log.service" \
    >"$work/units/lib/systemd/system/skytarn-log.service"
cp "$tree/lib/systemd/system/skytarn-log.timer" "$work/units/lib/systemd/system/"
ln -s "$tree/share" "$work/units/share"
check_units "$work/units" "$tree/bin" || fail "systemd-analyze verify failed"

# A fetch run and a skytarn command of the extracted programs against the
# extracted tarnsim, serving the extracted demo image.
link=$work/station
start_tarnsim "$tree/bin/tarnsim" "$tree/share/doc/skytarn/demo.img" "$link" "$work/tarnsim"
mkdir "$work/run"
printf 'SERIAL_DEVICE %s\n' "$link" >"$work/run/skytarn.conf"
(cd "$work/run" && timeout 60 "$tree/bin/fetchtarn" >out.txt) || fail "fetchtarn failed"
if [ "$(sed -n '3,$p' "$work/run/out.txt")" != "$(cat "$root/tools/demo-values.txt")" ]; then
    diff "$root/tools/demo-values.txt" <(sed -n '3,$p' "$work/run/out.txt") >&2 || true
    fail "the extracted fetchtarn printed other values than the demo image holds"
fi
(cd "$work/run" && timeout 60 "$tree/bin/skytarn" wind >wind.txt) || fail "skytarn wind failed"
grep -qx 'DIR0 292.5' "$work/run/wind.txt" || fail "skytarn wind printed $(cat "$work/run/wind.txt")"
(cd "$work/run" && timeout 60 "$tree/bin/skytarn" now >now.txt) || fail "skytarn now failed"
grep -qx 'To -3.5' "$work/run/now.txt" || fail "skytarn now printed $(cat "$work/run/now.txt")"
kill "$tarnsim_pid"
wait "$tarnsim_pid" || fail "tarnsim did not end cleanly on SIGTERM"
tarnsim_pid=
say "the extracted programs read the demo station"

# ---- lintian --------------------------------------------------------------------------

# Exit status 1 for an error in the package, 2 when lintian itself failed.
lintian_status=0
lintian --fail-on error "$deb" >"$work/lintian.txt" 2>&1 || lintian_status=$?
grep -v 'running with root privileges' "$work/lintian.txt" || true
[ "$lintian_status" = 0 ] || fail "lintian ended with status $lintian_status"
! grep -q '^E:' "$work/lintian.txt" || fail "lintian reports errors"
say "lintian: no error"

# ---- Install and remove ----------------------------------------------------------------

install_check() {
    if dpkg -s skytarn >/dev/null 2>&1; then
        say "skip install: a skytarn package is installed on this machine already"
        return 0
    fi
    export DEBIAN_FRONTEND=noninteractive
    apt install -y -q -o DPkg::Lock::Timeout=120 "$deb" >"$work/apt.log" 2>&1 ||
        { cat "$work/apt.log" >&2; fail "apt install failed"; }
    local purge_status=0 ok=1
    dpkg -L skytarn >"$work/owned.txt"
    check_programs /usr "$version" || ok=0
    [ "$(man -w skytarn.conf)" = /usr/share/man/man5/skytarn.conf.5.gz ] || ok=0
    systemd-analyze verify /usr/lib/systemd/system/skytarn-log.service \
        /usr/lib/systemd/system/skytarn-log.timer || ok=0
    # Installed, not enabled.
    [ ! -e /etc/systemd/system/timers.target.wants/skytarn-log.timer ] || ok=0
    apt purge -y -q -o DPkg::Lock::Timeout=120 skytarn >>"$work/apt.log" 2>&1 || purge_status=$?
    [ "$ok" = 1 ] || fail "the installed package does not work"
    [ "$purge_status" = 0 ] || { cat "$work/apt.log" >&2; fail "apt purge failed"; }
    ! dpkg -s skytarn >/dev/null 2>&1 || fail "skytarn is still installed after the purge"
    local left=0 path
    while read -r path; do
        if [ -f "$path" ] || [ -L "$path" ]; then
            echo "left behind: $path" >&2
            left=1
        fi
    done <"$work/owned.txt"
    [ -d /usr/share/doc/skytarn ] && left=1
    [ "$left" = 0 ] || fail "the purge left files behind"
    say "apt install, verify and purge: clean"
}

if [ "$(id -u)" != 0 ]; then
    say "skip install: not root"
else
    exec 9>/run/lock/skytarn-package-check.lock
    flock -w 300 9 || fail "the install lock was not free within 300 s"
    install_check
    flock -u 9
fi
say "package check passed"
