#!/bin/sh
# cmake --install into a scratch prefix: the layout an installed copy needs, and the installed
# programs working from there.
# Usage: install_test.sh BUILD_DIR VERSION SOURCE_DIR
set -u
build=$1
version=$2
source=$3
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
failures=0
fail() {
    echo "FAIL: $1"
    failures=$((failures + 1))
}

cmake --install "$build" --prefix "$prefix" >/dev/null || fail "cmake --install"
for file in bin/gridsleuth bin/gridsleuth-cli share/man/man1/gridsleuth.1.gz share/man/man1/gridsleuth-cli.1.gz \
    share/applications/example.ferncrest.Gridsleuth.desktop share/metainfo/example.ferncrest.Gridsleuth.metainfo.xml \
    share/icons/hicolor/scalable/apps/example.ferncrest.Gridsleuth.svg \
    share/icons/hicolor/48x48/apps/example.ferncrest.Gridsleuth.png \
    share/bash-completion/completions/gridsleuth-cli share/doc/gridsleuth/copyright; do
    [ -s "$prefix/$file" ] || fail "$file is not installed"
done
[ "$("$prefix/bin/gridsleuth-cli" --version)" = "gridsleuth-cli $version" ] || fail "installed gridsleuth-cli --version"
[ "$(env -u DISPLAY -u WAYLAND_DISPLAY "$prefix/bin/gridsleuth" --version)" = "gridsleuth $version" ] ||
    fail "installed gridsleuth --version without a display"
# The manual page of the CLI names every option of its help.
page=$(gzip -dc "$prefix/share/man/man1/gridsleuth-cli.1.gz")
for option in $("$prefix/bin/gridsleuth-cli" --help | sed -n 's/^  \(--[a-z-]*\).*/\1/p'); do
    echo "$page" | grep -q -- "$(echo "$option" | sed 's/-/\\\\-/g')" || fail "manual page lacks $option"
done
if [ -d "$source/Samples" ]; then
    [ "$(ls "$prefix/share/gridsleuth/Samples")" = "$(ls "$source/Samples")" ] || fail "the samples are not all installed"
fi

[ "$failures" -eq 0 ] || { echo "$failures failed"; exit 1; }
echo "installed copy is complete"
