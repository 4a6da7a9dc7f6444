#!/bin/sh
# Writes 1,000,000 result rows of the corpus as the workbook twice, interleaved: as the rows stand
# (path, line number, line) and with each line split into its fields (every file's header line read
# once). Medians of wall time, CPU time and peak memory (GNU time).
#
#   bench/export/split.sh CORPUS_DIR [ROUNDS]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${BUILD:-$here/../../build}
corpus=$(cd "$1" && pwd)
rounds=${2:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cli=$build/src/cli/gridsleuth-cli
bench=$build/bench/export/export-bench

# The rows of run.sh: every line holding a comma, with its number, lines of megabytes left out.
(cd "$corpus" && "$cli" --text , --line-number --line --files-from big.list) |
    tr '\t' ' ' | sed 's/^\([^:]*\):\([0-9]*\):/\1\t\2\t/' | awk -F'\t' 'length($3) <= 1000' |
    head -n 1000000 > "$work/rows.tsv"
echo "rows: $(wc -l < "$work/rows.tsv") from $(cut -f1 "$work/rows.tsv" | uniq | wc -l) files"

measure() { # name command...
    name=$1
    shift
    # Paths in the rows are relative to the corpus folder, where the split reads the header lines.
    (cd "$corpus" && /usr/bin/time -f "%e %M %U %S" -o "$work/time" "$@" 2>>"$work/$name.log" >/dev/null)
    cat "$work/time" >> "$work/$name.times"
}

for round in $(seq "$rounds"); do
    measure plain "$bench" xlsx "$work/rows.tsv" "$work/plain.xlsx"
    measure split "$bench" xlsx-split "$work/rows.tsv" "$work/split.xlsx"
done

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
for name in plain split; do
    seconds=$(cut -d' ' -f1 "$work/$name.times" | median)
    peak=$(cut -d' ' -f2 "$work/$name.times" | median)
    cpu=$(awk '{ print $3 + $4 }' "$work/$name.times" | median)
    echo "$name: median ${seconds} s wall, ${cpu} s CPU, peak RSS $((peak / 1024)) MB over $(wc -l < "$work/$name.times") runs"
    tail -n 1 "$work/$name.log"
done
ls -l "$work/plain.xlsx" "$work/split.xlsx" | awk '{ print $5, $9 }'
/usr/bin/python3 -c "
import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1], read_only=True).worksheets[0]
for row in ws.iter_rows(max_row=3):
    print([c.value for c in row])" "$work/split.xlsx"
