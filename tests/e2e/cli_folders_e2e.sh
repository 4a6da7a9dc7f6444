#!/bin/sh
# gridsleuth-cli with folder arguments, --extension and --version.
# Usage: cli_folders_e2e.sh CLI VERSION
set -u
cli=$1
version=$2
failures=0
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT

fail() {
    echo "FAIL: $1"
    failures=$((failures + 1))
}

# check NAME EXPECTED_STATUS EXPECTED_OUTPUT -- ARGS... (run inside the tree)
check() {
    name=$1 status=$2 expected=$3
    shift 4
    actual=$(cd "$tree" && "$cli" "$@" 2>"$tree.err")
    got=$?
    if [ "$got" != "$status" ] || [ "$actual" != "$expected" ]; then
        fail "$name (status $got, expected $status)"
        echo "--- expected"; printf '%s\n' "$expected"
        echo "--- actual"; printf '%s\n' "$actual"
        echo "--- stderr"; cat "$tree.err"
    else
        echo "ok: $name"
    fi
}

mkdir -p "$tree/data/deeper/deepest" "$tree/data/other" "$tree/empty"
echo "a,key" > "$tree/data/top.csv"
echo "b,key" > "$tree/data/deeper/level1.CSV"
echo "c,key" > "$tree/data/deeper/deepest/level2.csv"
echo "d,key" > "$tree/data/other/notes.txt"
echo "e,key" > "$tree/data/other/noext"
echo "f,key" > "$tree/data/~lock.csv"
echo "g,key" > "$tree/data/.hidden.csv"
echo "h,key" > "$tree/single.txt"

check "--version" 0 "gridsleuth-cli $version" -- --version
# Level by level: the folder's own files, then one level down, then two; ~ names and plain hidden
# files are left out; the extension is matched ignoring case.
check "a folder stands for its .csv files" 0 "data/top.csv
data/deeper/level1.CSV
data/deeper/deepest/level2.csv" -- --text key data
check "a trailing separator changes nothing" 0 "data/top.csv
data/deeper/level1.CSV
data/deeper/deepest/level2.csv" -- --text key data/
check "--extension txt, and files keep their place among folders" 0 "single.txt
data/other/notes.txt
single.txt" -- --text key --extension txt single.txt data single.txt
all=$(cd "$tree" && "$cli" --text key --extension '*' data | sort | tr '\n' ' ')
[ "$all" = "data/deeper/deepest/level2.csv data/deeper/level1.CSV data/other/noext data/other/notes.txt data/top.csv " ] ||
    fail "--extension * takes every file: $all"
# What the help says a scan leaves out: files named ~..., dot-files one may change; but the files
# inside hidden folders and folders named ~... are taken.
mkdir -p "$tree/hid/.cache" "$tree/hid/~old"
echo "i,key" > "$tree/hid/.cache/in.csv"
echo "j,key" > "$tree/hid/~old/in.csv"
echo "k,key" > "$tree/hid/~lock.csv"
echo "l,key" > "$tree/hid/.dot.csv"
got=$(cd "$tree" && "$cli" -l key hid | sort | tr '\n' ' ')
[ "$got" = "hid/.cache/in.csv hid/~old/in.csv " ] || fail "hidden folders are searched, ~ and dot-files left out: $got"
check "an absolute folder gives absolute paths" 0 "$tree/data/deeper/deepest/level2.csv" -- --text c,key "$tree/data/deeper"
check "a folder without matching files adds nothing" 2 "" -- --text key empty
check "an empty --extension is refused" 2 "" -- --text key --extension "" data

# A folder that cannot be read is reported; the rest is still searched, and the exit status says
# that something could not be read.
if [ "$(id -u)" -ne 0 ]; then
    mkdir "$tree/data/locked" && echo "x,key" > "$tree/data/locked/in.csv" && chmod 000 "$tree/data/locked"
    check "an unreadable folder is reported and skipped, an error as in grep" 2 "data/top.csv
data/deeper/level1.CSV
data/deeper/deepest/level2.csv" -- --text key data
    grep -q "locked" "$tree.err" || fail "the unreadable folder is named on standard error"
    chmod 755 "$tree/data/locked"
fi
rm -f "$tree.err"

[ "$failures" -eq 0 ] || { echo "$failures failed"; exit 1; }
