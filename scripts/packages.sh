# Debian packages the build, the programs and the tests need; sourced by run.sh and test.sh.
BUILD_PACKAGES="cmake make g++ pkg-config qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libzip-dev zlib1g-dev libgl-dev fonts-dejavu-core"
# Outside readers and tools the tests drive.
TEST_PACKAGES="libgtest-dev libgmock-dev zip unzip p7zip-full python3 xvfb xauth xdotool x11-utils imagemagick exfat-fuse exfatprogs fusefat dosfstools"
# Tools the benchmarks use beside the tests' ones (an XFS image with reflink for the archive
# copies); pigz is the reference for deflate on every core.
BENCH_PACKAGES="xfsprogs pigz"

# Installs what dpkg does not know yet. As root apt-get does it; otherwise prints the one line to run.
ensure_packages() {
    local missing=()
    for p in "$@"; do
        dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -eq 0 ]; then
        echo "Installing: ${missing[*]}"
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -qq && apt-get install -y -qq "${missing[@]}" >/dev/null || {
            echo "apt-get could not install: ${missing[*]}" >&2
            return 1
        }
    else
        echo "Some packages are missing. Install them with:" >&2
        echo "  sudo apt-get install ${missing[*]}" >&2
        return 1
    fi
}
