#!/bin/sh
# Installs what a fresh Debian 12 machine needs to build, test, benchmark and package (help2man,
# rsvg-convert and file for the manual pages, icons and package; the validators and lintian for the
# package checks), skipping apt-get when everything is already there.
set -eu
PACKAGES="build-essential cmake ninja-build qt6-base-dev libxlsxwriter-dev libisal-dev libpcre2-dev pkg-config libgtest-dev libgmock-dev
python3-openpyxl xvfb xauth fonts-dejavu-core imagemagick xdg-utils time
libpcre2-dev pkg-config sqlite3 python3-csvkit hyperfine
libarchive-dev libminizip-dev libzstd-dev liblzma-dev libbz2-dev gzip bzip2 xz-utils zstd zip libarchive-tools
clang libclang-rt-14-dev help2man librsvg2-bin file desktop-file-utils appstream lintian"
missing=""
for p in $PACKAGES; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "Installing:$missing"
$SUDO apt-get update
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends $missing
