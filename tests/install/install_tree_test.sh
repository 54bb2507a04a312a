#!/usr/bin/env bash
# `cmake --install BUILD --prefix TMP`, then checks the tree: the file list,
# the programs run from it, the manual pages render, the bash completion
# completes, and systemd-analyze verify passes on the units.
#
#   install_tree_test.sh BUILD_DIR VERSION
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$1
version=$2
# shellcheck source=tree_checks.sh
source "$here/tree_checks.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/skytarn-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
failed=0
step() {
    local name=$1
    shift
    if "$@"; then
        echo "ok   $name"
    else
        echo "FAIL $name"
        failed=1
    fi
}

if ! cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1; then
    cat "$work/install.log"
    echo "FAIL cmake --install"
    exit 1
fi

step "file list" check_file_list "$prefix" "$here/installed_files.txt"
step "programs run" check_programs "$prefix" "$version"
step "manual pages" check_man_pages "$prefix"
step "bash completion" check_completion "$prefix"
if command -v systemd-analyze >/dev/null; then
    step "systemd units" check_units "$prefix" "$prefix/bin"
else
    echo "skip systemd units: no systemd-analyze"
fi
exit $failed
