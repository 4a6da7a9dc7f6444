#!/bin/sh
# Builds the Debian package from build/ and checks it: lintian without errors, the desktop entry
# and metainfo as installed, the programs and the samples of a copy unpacked into a scratch root,
# and the installed window started under Xvfb with two files. With --install the package is also
# installed on this machine and removed again (needs root or sudo).
# Usage: scripts/package-check.sh [--install]   (after ./scripts/build.sh)
set -eu
cd "$(dirname "$0")/.."
install=false
[ "${1:-}" = "--install" ] && install=true

failures=0
fail() {
    echo "FAIL: $1"
    failures=$((failures + 1))
}
ok() { echo "ok: $1"; }

(cd build && cpack -G DEB >/dev/null)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/CMakeCache.txt)
deb=$(ls build/gridsleuth_"$version"_*.deb)
echo "package: $deb"

# lintian: errors fail the check; warnings are listed.
report=$(lintian --tag-display-limit 0 "$deb" 2>&1 || true)
echo "$report" | grep -E '^[EW]: ' || true
if echo "$report" | grep -q '^E: '; then fail "lintian reports errors"; else ok "lintian: no errors"; fi

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
usr=$root/usr

desktop-file-validate "$usr/share/applications/example.ferncrest.Gridsleuth.desktop" && ok "desktop entry" ||
    fail "desktop entry"
appstreamcli validate --no-net "$usr/share/metainfo/example.ferncrest.Gridsleuth.metainfo.xml" >/dev/null &&
    ok "metainfo" || fail "metainfo"
for page in gridsleuth gridsleuth-cli; do
    [ -s "$usr/share/man/man1/$page.1.gz" ] && ok "manual page $page" || fail "manual page $page"
done
for size in 16 24 32 48 64 128 256; do
    [ -s "$usr/share/icons/hicolor/${size}x$size/apps/example.ferncrest.Gridsleuth.png" ] || fail "icon $size"
done

[ "$("$usr/bin/gridsleuth-cli" --version)" = "gridsleuth-cli $version" ] && ok "gridsleuth-cli --version" ||
    fail "gridsleuth-cli --version"
[ "$(env -u DISPLAY -u WAYLAND_DISPLAY "$usr/bin/gridsleuth" --version)" = "gridsleuth $version" ] &&
    ok "gridsleuth --version without a display" || fail "gridsleuth --version"

samples=$usr/share/gridsleuth/Samples
if [ -d "$samples" ] && [ -n "$(ls "$samples")" ]; then
    # Every installed sample is searched; each holds at least one line.
    rows=$("$usr/bin/gridsleuth-cli" --extension '*' --term "," --term "e" "$samples" | sort -u | wc -l)
    [ "$rows" -eq "$(ls "$samples" | wc -l)" ] && ok "search of the installed samples ($rows files)" ||
        fail "search of the installed samples found $rows files"
else
    fail "no samples installed in share/gridsleuth/Samples"
fi

# The installed window with two files on its command line; the picture is kept for looking at.
shot=build/package-check-window.png
first=$(ls "$samples" | sed -n 1p)
second=$(ls "$samples" | sed -n 2p)
XDG_CONFIG_HOME=$root/config XDG_RUNTIME_DIR=$root/runtime timeout 60 xvfb-run -a -s "-screen 0 1280x800x24" sh -c '
    mkdir -p -m 700 "$XDG_RUNTIME_DIR"
    "$1" "$2" "$3" & pid=$!
    sleep 4
    kill -0 $pid || exit 1
    import -window root "$4"
    kill $pid' sh "$usr/bin/gridsleuth" "$samples/$first" "$samples/$second" "$shot" &&
    ok "installed window started with two files (picture: $shot)" || fail "installed window under Xvfb"

# At its first start the installed window records the installed samples (enciphered with the
# program's sample-list key), so that "Load Sample/Example Files" finds them.
recorded=$(/usr/bin/python3 - "$root/config/Ferncrest/Ferncrest.ini" "$(sed -n 's/^GS_SNAPSHOT_KEY:STRING=//p' build/CMakeCache.txt)" <<'PY'
import sys
text = open(sys.argv[1], encoding="utf-8").read().split("Snapshot=", 1)[1].split("\n", 1)[0]
key = sys.argv[2].encode()
plain = bytes((ord(c) - key[i % len(key)]) + (255 if ord(c) - key[i % len(key)] < 1 else 0) for i, c in enumerate(text))
print("\n".join(sorted(plain.decode().split("|"))))
PY
) || true
expected=$(for name in $(ls "$samples"); do echo "$samples/$name"; done | sort)
[ -n "$recorded" ] && [ "$recorded" = "$expected" ] && ok "the installed window records the installed samples" ||
    fail "the installed window recorded the samples as: $recorded"

if $install; then
    SUDO=""
    [ "$(id -u)" -ne 0 ] && SUDO="sudo"
    if $SUDO dpkg -i "$deb" >/dev/null && [ "$(gridsleuth-cli --version)" = "gridsleuth-cli $version" ]; then
        ok "dpkg -i"
    else
        fail "dpkg -i"
    fi
    $SUDO dpkg --purge gridsleuth >/dev/null || fail "dpkg --purge"
    if [ -e /usr/bin/gridsleuth ] || [ -e /usr/share/gridsleuth ] || [ -e /usr/share/doc/gridsleuth ]; then
        fail "files left after removal"
    else
        ok "installed and removed cleanly"
    fi
fi

[ "$failures" -eq 0 ] || { echo "$failures failed"; exit 1; }
echo "package checks passed"
