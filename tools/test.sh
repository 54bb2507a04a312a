#!/usr/bin/env bash
# Builds everything under AddressSanitizer and UndefinedBehaviorSanitizer and
# runs every test. As root it first installs the Debian packages the build
# and the tests need (the database servers, the broker, the browser the tests
# start for themselves); otherwise it names the missing ones.
#
#   tools/test.sh
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
source tools/packages.sh
missing=()
for p in "${build_packages[@]}" "${test_packages[@]}"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    if [ "$(id -u)" -eq 0 ]; then
        tools/ensure-packages.sh "${missing[@]}"
    else
        echo "test: first install the packages the tests need:" >&2
        echo "  sudo apt-get install ${missing[*]}" >&2
        exit 1
    fi
fi
cmake --workflow --preset asan
