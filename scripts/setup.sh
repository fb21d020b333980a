#!/usr/bin/env bash
# Installs the Debian packages of scripts/packages.txt that are missing, then configures and builds
# the given build folder incrementally.
#   scripts/setup.sh install                      only install what is missing
#   scripts/setup.sh install-list FILE            the same for the packages listed in FILE (trials)
#   scripts/setup.sh build DIR [cmake options]    install, configure DIR once, build it
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

install_missing() {
    local list=${1:-$root/scripts/packages.txt}
    local missing=()
    while read -r pkg; do
        pkg=${pkg%%#*}
        pkg=$(echo "$pkg" | xargs)
        [ -n "$pkg" ] || continue
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$pkg")
        fi
    done < "$list"
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    echo "Installing: ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

build() {
    local dir=$1
    shift
    if [ ! -f "$dir/CMakeCache.txt" ]; then
        cmake -S "$root" -B "$dir" -G Ninja "$@"
    fi
    cmake --build "$dir" -j "$(nproc)"
}

case "${1:-}" in
    install) install_missing ;;
    install-list) install_missing "$2" ;;
    build) shift; install_missing; build "$@" ;;
    *) echo "usage: $0 install | install-list FILE | build DIR [cmake options]" >&2; exit 2 ;;
esac
