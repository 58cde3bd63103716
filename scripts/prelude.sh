# Sourced first by the scripts that build a tree or run tests: where the checkout is, a world of
# the run's own, and a tree built by its preset.
# shellcheck shell=bash
here=$(cd "$(dirname "${BASH_SOURCE[1]}")/.." && pwd)
# shellcheck source=../tests/support/own-world.sh
source "$here/tests/support/own-world.sh"

# own_work NAME: a folder of the run's own under /tmp in $work, removed when the script ends,
# with the run's home, config, cache and runtime folders in it (own_world)
own_work() {
    work=$(mktemp -d "/tmp/vesk-$1.XXXXXX")
    trap 'rm -rf "$work"' EXIT
    own_world "$work"
}

# build_preset PRESET TREE [CMAKE OPTIONS...]: the tree configured by its preset, and built
build_preset() {
    local preset=$1 tree=$2
    shift 2
    cmake -S "$here" --preset "$preset" -B "$tree" "$@" >/dev/null
    cmake --build "$tree" -j "$(nproc)"
}
