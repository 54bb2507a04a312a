# Sourced by the check scripts: starts tarnsim in the background and waits
# for its link to the pty.
#
#   start_tarnsim TARNSIM IMAGE LINK LOG_STEM
#
# Sets tarnsim_pid (the caller stops it); tarnsim's output goes to
# LOG_STEM.out and LOG_STEM.err. Calls the caller's `fail` when tarnsim
# ends or makes no link within 10 s.
start_tarnsim() {
    local tarnsim=$1 image=$2 link=$3 stem=$4
    "$tarnsim" --image "$image" --link "$link" </dev/null >"$stem.out" 2>"$stem.err" &
    tarnsim_pid=$!
    for _ in $(seq 100); do
        [ -L "$link" ] && return 0
        kill -0 "$tarnsim_pid" 2>/dev/null || { cat "$stem.err" >&2; fail "tarnsim ended"; }
        sleep 0.1
    done
    fail "tarnsim made no link to its pty"
}
