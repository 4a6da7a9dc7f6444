#!/bin/sh
# Exports 1,000,000 result rows of the corpus as the aligned text file and as the workbook, each beside
# a peer in the same run (text: a two-pass awk padder; workbook: openpyxl's write-only mode), with peak
# memory from GNU time. Runs are interleaved; medians are printed.
#
#   bench/export/run.sh CORPUS_DIR [ROUNDS]
#
# BEFORE=OTHER_BUILD/bench/export/export-bench times a second build's exports in the same rounds.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${BUILD:-$here/../../build}
corpus=$1
rounds=${2:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cli=$build/src/cli/gridsleuth-cli
bench=$build/bench/export/export-bench

# Every line holding a comma, with its number: path, line number and line, TAB-separated (a TAB
# inside a line becomes a blank, so that the peers see three columns too). The corpus's lines of
# megabytes are left out: every cell is padded to its column's longest, so one line of 8 MB would
# make the text file 8 TB.
(cd "$corpus" && "$cli" --text , --line-number --line --files-from big.list) |
    tr '\t' ' ' | sed 's/^\([^:]*\):\([0-9]*\):/\1\t\2\t/' | awk -F'\t' 'length($3) <= 1000' |
    head -n 1100000 > "$work/rows-1.1m.tsv"
head -n 1000000 "$work/rows-1.1m.tsv" > "$work/rows.tsv"
echo "rows: $(wc -l < "$work/rows.tsv"), $(du -m "$work/rows.tsv" | cut -f1) MB"

pad='BEGIN { FS = "\t" }
NR == FNR { for (i = 1; i <= NF; i++) if (length($i) > w[i]) w[i] = length($i); next }
{ for (i = 1; i <= NF; i++) printf "%-*s\t", w[i], $i; printf "\r\n" }'

measure() { # name command...
    name=$1
    shift
    /usr/bin/time -f "%e %M %U %S" -o "$work/time" "$@" 2>>"$work/$name.log" >/dev/null
    echo "$(cat "$work/time")" >> "$work/$name.times"
}

before=${BEFORE:-}
names="gs-text awk-text gs-xlsx openpyxl-xlsx"
[ -n "$before" ] && names="gs-text before-text awk-text gs-xlsx before-xlsx openpyxl-xlsx"
both() { # kind: this build and the one before, which goes first in every other round
    if [ -n "$before" ] && [ $((round % 2)) -eq 0 ]; then
        measure "before-$1" "$before" "$1" "$work/rows.tsv" "$work/before.$1"
    fi
    measure "gs-$1" "$bench" "$1" "$work/rows.tsv" "$work/out.$1"
    if [ -n "$before" ] && [ $((round % 2)) -eq 1 ]; then
        measure "before-$1" "$before" "$1" "$work/rows.tsv" "$work/before.$1"
    fi
}
for round in $(seq "$rounds"); do
    both text
    measure awk-text sh -c "awk '$pad' '$work/rows.tsv' '$work/rows.tsv' > '$work/awk.txt'"
    both xlsx
    measure openpyxl-xlsx /usr/bin/python3 "$here/openpyxl_write.py" "$work/rows.tsv" "$work/py.xlsx"
done
if [ -n "$before" ]; then
    cmp -s "$work/out.text" "$work/before.text" && echo "text files of both builds: identical" || echo "text files of both builds: DIFFERENT"
    /usr/bin/python3 -c "
import sys, zipfile
a, b = (zipfile.ZipFile(p) for p in sys.argv[1:])
sheets = [n for n in a.namelist() if n.startswith('xl/worksheets/')]
same = a.namelist() == b.namelist() and all(a.read(n) == b.read(n) for n in sheets)
print('sheets of both builds:', 'identical' if same else 'DIFFERENT')" \
        "$work/out.xlsx" "$work/before.xlsx"
fi
# One real run past a sheet's 1,048,576 rows.
measure gs-xlsx-1.1m "$bench" xlsx "$work/rows-1.1m.tsv" "$work/big.xlsx"

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
for name in $names gs-xlsx-1.1m; do
    seconds=$(cut -d' ' -f1 "$work/$name.times" | median)
    peak=$(cut -d' ' -f2 "$work/$name.times" | median)
    cpu=$(awk '{ print $3 + $4 }' "$work/$name.times" | median)
    echo "$name: median ${seconds} s wall, ${cpu} s CPU, peak RSS $((peak / 1024)) MB over $(wc -l < "$work/$name.times") runs"
done
tail -n 1 "$work/gs-text.log"
tail -n 1 "$work/gs-xlsx.log"
tail -n 1 "$work/gs-xlsx-1.1m.log"
/usr/bin/python3 -c "
import sys, zipfile
names = zipfile.ZipFile(sys.argv[1]).namelist()
print('sheets in the 1.1 million row workbook:', sum(n.startswith('xl/worksheets/sheet') for n in names))" "$work/big.xlsx"
