# Checks of an installed tree, shared by install_tree_test.sh (a
# `cmake --install` prefix) and tools/package-check.sh (the Debian
# package, extracted). Sourced; each function prints what is wrong and
# returns non-zero.

# The files under ROOT are exactly those of installed_files.txt.
check_file_list() {
    local root=$1 list=$2
    local expected actual
    expected=$(grep -v '^#' "$list" | sort)
    actual=$(cd "$root" && find . -type f -o -type l | sed 's|^\./||' | sort)
    if [ "$expected" != "$actual" ]; then
        echo "installed files differ from $list (< expected, > installed):"
        diff <(printf '%s\n' "$expected") <(printf '%s\n' "$actual") | grep '^[<>]'
        return 1
    fi
}

# The programs start from the tree and give the version.
check_programs() {
    local root=$1 version=$2 program got
    for program in fetchtarn skytarn; do
        got=$("$root/bin/$program" --version 2>&1)
        if [ "$got" != "$program $version" ]; then
            echo "$program --version printed '$got', not '$program $version'"
            return 1
        fi
    done
    got=$("$root/bin/tarnsim" --help 2>&1) || {
        echo "tarnsim --help failed: $got"
        return 1
    }
    case $got in
    "usage: tarnsim"*) ;;
    *)
        echo "tarnsim --help printed: $got"
        return 1
        ;;
    esac
}

# Every manual page renders with no warning from groff or man.
check_man_pages() {
    local root=$1 page warnings
    for page in "$root"/share/man/man*/*.gz; do
        warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
        if [ -n "$warnings" ]; then
            echo "$page: $warnings"
            return 1
        fi
        if ! MANWIDTH=80 man -l "$page" 2>/dev/null | grep -q '^NAME'; then
            echo "$page renders without a NAME section"
            return 1
        fi
    done
}

# The completion offers the commands, a command's words and its options.
check_completion() {
    local root=$1
    local got
    got=$(bash -c '
        source "$1"
        complete_words() {
            COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMPREPLY=()
            _skytarn
            printf "%s\n" "${COMPREPLY[*]}"
        }
        complete_words skytarn re
        complete_words skytarn -c my.conf rain-reset ""
        complete_words skytarn upload ""
        complete_words skytarn upload cwop --
        complete_words skytarn export --format ""
        complete_words skytarn reset wind ""
        complete_words skytarn --v
    ' _ "$root/share/bash-completion/completions/skytarn")
    local expected='report reset
1h 24h total 1h-max 24h-max
wu cwop
--dry-run --help
csv json
min max both
--version'
    if [ "$got" != "$expected" ]; then
        echo "bash completion offers:"
        diff <(printf '%s\n' "$expected") <(printf '%s\n' "$got")
        return 1
    fi
}

# systemd-analyze verify passes on both units; the service must name the
# skytarn at BINDIR. MANPATH lets it find the pages of Documentation=.
check_units() {
    local root=$1 bindir=$2
    local units=$root/lib/systemd/system
    if ! grep -qx "ExecStart=$bindir/skytarn -c %d/skytarn.conf log" \
        "$units/skytarn-log.service"; then
        echo "skytarn-log.service does not start $bindir/skytarn log:"
        grep ExecStart "$units/skytarn-log.service"
        return 1
    fi
    MANPATH=$root/share/man systemd-analyze verify "$units/skytarn-log.service" \
        "$units/skytarn-log.timer"
}
