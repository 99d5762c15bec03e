# Shared by the scripts beside it: installs what is missing and builds a preset. All output goes to standard error.
set -euo pipefail

root=$(cd "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/.." && pwd)

build_packages=(g++ cmake ninja-build pkg-config libjpeg62-turbo-dev libpng-dev libtiff-dev libdeflate-dev libgif-dev libwebp-dev
    libraw-dev libexiv2-dev libcurl4-openssl-dev zlib1g-dev ca-certificates)
test_packages=(libgtest-dev libgmock-dev python3-pil libimage-exiftool-perl libraw-bin libjpeg-turbo-progs
    openssl)
bench_packages=(forensics-samples-files python3-pil libjpeg-turbo-progs)

apt_get() {
    local sudo=()
    [ "$(id -u)" = 0 ] || sudo=(sudo)
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -q "$@" >&2 </dev/null
}

# install_packages PACKAGE...
install_packages() {
    local installed package missing=()
    if ! command -v dpkg-query >/dev/null; then
        echo "This is not Debian; assuming that the equivalents of these packages are installed: $*" >&2
        return
    fi
    installed=$(dpkg-query -W -f '${db:Status-Status} ${Package}\n' "$@" 2>/dev/null || true)
    for package; do
        grep -qxF "installed $package" <<<"$installed" || missing+=("$package")
    done
    [ ${#missing[@]} -gt 0 ] || return 0
    echo "Installing ${missing[*]}" >&2
    apt_get update
    apt_get install -y --no-install-recommends "${missing[@]}"
}

install_python() {
    if apt_get update && apt_get install -y --no-install-recommends python2.7-dev; then
        return
    elif command -v pyenv >/dev/null; then
        install_packages make zlib1g-dev libssl-dev libffi-dev
        PYTHON_CONFIGURE_OPTS=--enable-unicode=ucs4 pyenv install --skip-existing 2.7.18 >&2
    fi
}

# Sets $python.
find_python() {
    python=$("$root/scripts/find-python2" 2>/dev/null) && return
    [ -n "${PYTHON2:-}" ] || install_python || true
    python=$("$root/scripts/find-python2")
}

# build PRESET TARGET [CMAKE OPTION...]: sets $python and $build_dir. Silent when there is nothing to do.
build() {
    local preset=$1 target=$2
    shift 2
    build_dir=$root/build/$preset
    install_packages "${build_packages[@]}"
    find_python
    mkdir -p "$build_dir"
    (
        flock 9 # scripts that start together build one after the other
        local option options=("QZ_PYTHON=$python" "$@") stale=
        for option in "${options[@]}"; do
            grep -qsx "${option%%=*}:[A-Z]*=${option#*=}" "$build_dir/CMakeCache.txt" || stale=yes
        done
        if [ -n "$stale" ] || [ ! -f "$build_dir/build.ninja" ]; then
            cmake -S "$root" --preset "$preset" "${options[@]/#/-D}"
        fi
        if [[ $(ninja -C "$build_dir" -n "$target" 2>&1) != *"no work to do"* ]]; then
            ninja -C "$build_dir" "$target"
        fi
    ) 9>"$build_dir/.lock" >&2 </dev/null
}
