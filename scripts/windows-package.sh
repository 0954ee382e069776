#!/usr/bin/env bash
# Makes the packages for Windows users from a Release cross-build: the portable zip
# rivanome-<version>-win64.zip (both programs, the Italian guide LEGGIMI.txt, licence notices) and the
# per-user installer rivanome-<version>-win64-setup.exe (NSIS). Needs zip-capable cmake, makensis (Debian
# nsis) and mingw-w64.
#
# Usage: windows-package.sh BUILD_FOLDER OUTPUT_FOLDER; prints the two package paths.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)

version=$(sed -n 's/^project(Rivanome VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
name="rivanome-$version-win64"
stage="$out/$name"
rm -rf "$stage" "$out/$name.zip" "$out/$name-setup.exe" "$out/Uninstall.exe"
mkdir -p "$stage"

cp "$build/src/gui_win32/rivanome.exe" "$build/src/cli/rivanome-cli.exe" "$stage/"
x86_64-w64-mingw32-strip --strip-unneeded "$stage/rivanome.exe" "$stage/rivanome-cli.exe"
# Notepad of every Windows version reads UTF-8 with a byte-order mark and CR LF line ends.
{
    printf '\xef\xbb\xbf'
    sed 's/$/\r/' "$root/packaging/windows/LEGGIMI.txt"
} >"$stage/LEGGIMI.txt"
cp "$root/packaging/windows/NOTICES.txt" "$stage/NOTICES.txt"
cp /usr/share/doc/mingw-w64-common/copyright "$stage/LICENSE-mingw-w64.txt"

(cd "$out" && cmake -E tar cf "$name.zip" --format=zip "$name")
# Uninstall.exe goes only into the installer: the zip installs nothing.
launcher="$out/Uninstall.exe"
cp "$build/src/gui_win32/Uninstall.exe" "$launcher"
x86_64-w64-mingw32-strip --strip-unneeded "$launcher"
makensis -V2 -WX -INPUTCHARSET UTF8 -DVERSION="$version" -DSTAGE="$stage" -DLAUNCHER="$launcher" \
    -DICON="$root/src/gui_win32/rivanome.ico" \
    -DOUTFILE="$out/$name-setup.exe" "$root/packaging/windows/rivanome.nsi" >/dev/null

echo "$out/$name.zip"
echo "$out/$name-setup.exe"
