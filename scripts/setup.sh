#!/usr/bin/env bash
# Installs the Debian packages the build, the window, the tests and the checks of the test command need
# (git lists the files clang-format checks; googletest's sources are built for the Windows leg); quick
# when all are there.
set -euo pipefail

packages=(
    g++ cmake ninja-build pkgconf git
    libgtest-dev googletest
    qt6-base-dev qt6-translations-l10n
    clang-format clang-tidy-14
)
# The desktop tests: a real X display with a window manager, and the package checks.
if [[ "${RIVANOME_TESTS:-1}" != 0 ]]; then
    packages+=(xvfb openbox x11-utils xdotool dpkg-dev lintian devscripts appstream desktop-file-utils man-db)
    packages+=(clang libclang-rt-14-dev)
fi
if [[ "${RIVANOME_WINDOWS:-1}" != 0 ]]; then
    # The Windows leg: cross compiler, Wine, a virtual screen and key presses for the window, the installer.
    packages+=(g++-mingw-w64-x86-64-posix wine64 wine xvfb xdotool nsis)
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
if ((${#missing[@]} == 0)); then
    exit 0
fi

sudo=()
if [[ $(id -u) != 0 ]]; then
    sudo=(sudo)
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 update -q
"${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends "${missing[@]}"
