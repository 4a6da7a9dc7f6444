#!/bin/sh
# Runs gridsleuth-cli on the fixture folder and compares its output with the expected text.
# Usage: cli_e2e.sh CLI DATA_DIR
set -u
cli=$1
cd "$2" || exit 1
failures=0

# check NAME EXPECTED_STATUS EXPECTED_OUTPUT -- ARGS...
check() {
    name=$1 status=$2 expected=$3
    shift 4
    actual=$("$cli" "$@" 2>/tmp/gridsleuth-e2e-stderr.$$)
    got=$?
    if [ "$got" != "$status" ] || [ "$actual" != "$expected" ]; then
        echo "FAIL: $name (status $got, expected $status)"
        echo "--- expected"; printf '%s\n' "$expected"
        echo "--- actual"; printf '%s\n' "$actual"
        echo "--- stderr"; cat /tmp/gridsleuth-e2e-stderr.$$
        failures=$((failures + 1))
    else
        echo "ok: $name"
    fi
}

# check_workbook NAME FILE EXPECTED: the cells of a workbook's first sheet, row by row, read back
# with openpyxl, against what is expected (skipped where there is no Python).
check_workbook() {
    label=$1 file=$2 expected=$3
    [ -x /usr/bin/python3 ] || return 0
    got=$(/usr/bin/python3 -c "
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1], read_only=True)
print([[c.value for c in r] for r in wb.active.iter_rows()])" "$file")
    if [ "$got" != "$expected" ]; then
        echo "FAIL: $label: $got"
        failures=$((failures + 1))
    else
        echo "ok: $label"
    fi
}

check "single, one row per file, ignoring case" 0 "crlf.csv
latin1.csv
plain.txt" -- --text bern --files-from list.txt

check "single, match case, numbers and lines" 0 "crlf.csv:3:2,Bern
plain.txt:3:Bern" -- --text Bern --match-case --line-number --line --files-from list.txt

check "multiple, line numbers, one row per line and term" 0 "crlf.csv:2
crlf.csv:3
latin1.csv:2
latin1.csv:3
plain.txt:1
plain.txt:3" -- --terms-from terms.txt --line-number crlf.csv latin1.csv plain.txt

check "multiple, neither option, one row per line" 0 "crlf.csv
crlf.csv" -- --terms-from terms.txt crlf.csv

check "multiple, repeated terms and whole lines" 0 "plain.txt:bern bern
plain.txt:bern bern
plain.txt:Bern
plain.txt:Bern" -- --term BERN --term bern --line plain.txt

check "multiple, --with-term names the term after the line number" 0 "crlf.csv:2:zürich:1,Zürich
crlf.csv:3:bern:2,Bern" -- --terms-from terms.txt --with-term --line-number --line crlf.csv

check "multiple, --with-term alone: a row per line and term" 0 "plain.txt:BERN
plain.txt:bern
plain.txt:BERN
plain.txt:bern" -- --term BERN --term bern --with-term plain.txt

check "single, --with-term changes nothing" 0 "plain.txt:1" -- --text "bern bern" --with-term --line-number plain.txt

check "Windows-1252 lines come out as UTF-8" 0 "latin1.csv:1,Zürich" -- --text "zürich" --line latin1.csv

# Within a column: by name or number, quoted delimiters and line breaks; a file without the column
# is named once on standard error and is not an error.
check "--column by name" 0 "columns.csv:2:1;Bern;\"moved to Basel; not Bern\"
columns.csv:5:3;\"Bern\";bern
crlf.csv:3:2,Bern
latin1.csv:3:2,BERN" -- --column city --text bern --line-number --line columns.csv crlf.csv plain.txt latin1.csv
if [ "$(cat /tmp/gridsleuth-e2e-stderr.$$)" != "gridsleuth-cli: No column \"city\" in 1 file (no rows from it):
plain.txt" ]; then
    echo "FAIL: --column names the file without the column: $(cat /tmp/gridsleuth-e2e-stderr.$$)"
    failures=$((failures + 1))
fi
check "--column by number, a quoted line break" 0 "columns.csv:2
columns.csv:4
columns.csv:5" -- --column 3 --term bern --line-number columns.csv
check "--column that no file has: a mistyped column is an error" 2 "" -- --column zip --text bern crlf.csv latin1.csv

check "nothing found" 1 "" -- --text nowhere crlf.csv
check "an empty list of files" 2 "" -- --text bern --files-from /dev/null
check "blank search text" 2 "" -- --text "   " crlf.csv
check "unreadable file only" 2 "" -- --text bern missing.csv
check "unknown option" 2 "" -- --frobnicate crlf.csv

out=$(mktemp)
check "--output writes the file" 0 "" -- --text Bern --match-case --line --output "$out" crlf.csv
if [ "$(cat "$out")" != "crlf.csv:2,Bern" ]; then
    echo "FAIL: --output content: $(cat "$out")"
    failures=$((failures + 1))
fi
# A line of megabytes between short ones comes out whole and in its place.
long=$(mktemp -d)
head -c 3000000 /dev/zero | tr '\0' 'x' > "$long/line"
{ echo "a,key"; printf 'key'; cat "$long/line"; echo; echo "b,key"; } > "$long/long.csv"
{ echo "long.csv:a,key"; printf 'long.csv:key'; cat "$long/line"; echo; echo "long.csv:b,key"; } > "$long/expected"
(cd "$long" && "$cli" --text key --line --output got long.csv)
if ! cmp -s "$long/got" "$long/expected"; then
    echo "FAIL: a line of megabytes"
    failures=$((failures + 1))
else
    echo "ok: a line of megabytes"
fi
rm -rf "$long"

# The aligned table: to standard output, and to a file that replaces the old one only when whole.
cr=$(printf '\r')
tab=$(printf '\t')
check "--format text to standard output" 0 "Results   ${tab}Line number${tab}Line contents${tab}${cr}
crlf.csv  ${tab}3          ${tab}2,Bern       ${tab}${cr}
latin1.csv${tab}3          ${tab}2,BERN       ${tab}${cr}" -- --text ",bern" --line-number --line --format text crlf.csv latin1.csv
exports=$(mktemp -d)
echo "old" > "$exports/old.txt"
check "--format text to a folder that is missing" 2 "" -- --text bern --format text --output "$exports/missing/x.txt" crlf.csv
if ! grep -q "$exports/missing/x.txt" /tmp/gridsleuth-e2e-stderr.$$; then
    echo "FAIL: the failed write names the file"
    failures=$((failures + 1))
fi
check "--format text to a full disk" 2 "" -- --text bern --format text --output /dev/full crlf.csv
check "--xlsx to a folder" 2 "crlf.csv" -- --text bern --xlsx "$exports" crlf.csv
if ! grep -q "Cannot write $exports" /tmp/gridsleuth-e2e-stderr.$$; then
    echo "FAIL: the failed workbook names the file"
    failures=$((failures + 1))
fi
check "--xlsx writes the workbook beside the plain rows" 0 "crlf.csv:2,Bern" -- --text bern --line --xlsx "$exports/r.xlsx" crlf.csv
check_workbook "--xlsx content" "$exports/r.xlsx" "[['Results', 'Line contents'], ['crlf.csv', '2,Bern']]"
check "--with-term carries the term into the workbook" 0 "crlf.csv:3:bern" -- --term bern --with-term --line-number --xlsx "$exports/t.xlsx" crlf.csv
check_workbook "--with-term workbook content" "$exports/t.xlsx" "[['Results', 'Line number', 'Term'], ['crlf.csv', '3', 'bern']]"
check "--split-fields needs --xlsx" 2 "" -- --text bern --line --split-fields crlf.csv
check "--split-fields needs --line" 2 "" -- --text bern --split-fields --xlsx "$exports/s.xlsx" crlf.csv
# Files that share their header line: its names head the fields; numbers are numbers. Files that do
# not: "Field 1", "Field 2".
check "--split-fields, a shared header" 0 "crlf.csv:3:2,Bern
latin1.csv:3:2,BERN" -- --text bern --line-number --line --split-fields --xlsx "$exports/shared.xlsx" crlf.csv latin1.csv
check "--split-fields, differing headers" 0 "crlf.csv:3:2,Bern
plain.txt:3:Bern" -- --text Bern --match-case --line-number --line --split-fields --xlsx "$exports/fields.xlsx" crlf.csv plain.txt
check "--split-fields after the Term column" 0 "crlf.csv:bern:2,Bern" -- --term bern --with-term --line --split-fields --xlsx "$exports/term.xlsx" crlf.csv
if [ -x /usr/bin/python3 ]; then
    for expected in "shared.xlsx [['Results', 'Line number', 'id', 'city'], ['crlf.csv', '3', 2, 'Bern'], ['latin1.csv', '3', 2, 'BERN']]" \
        "fields.xlsx [['Results', 'Line number', 'Field 1', 'Field 2'], ['crlf.csv', '3', 2, 'Bern'], ['plain.txt', '3', 'Bern', None]]" \
        "term.xlsx [['Results', 'Term', 'id', 'city'], ['crlf.csv', 'bern', 2, 'Bern']]"; do
        name=${expected%% *}
        got=$(/usr/bin/python3 -c "
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1], read_only=True)
print(sys.argv[2], [[c.value for c in r] for r in wb.active.iter_rows()])" "$exports/$name" "$name")
        if [ "$got" != "$expected" ]; then
            echo "FAIL: --split-fields content: $got"
            failures=$((failures + 1))
        else
            echo "ok: --split-fields content of $name"
        fi
    done
fi
# Rows of files searched ahead are written by the thread that searched them: the same bytes as one
# thread writes, in order, a line of 100,000 bytes among them.
many="$exports/many"
mkdir -p "$many"
awk -v dir="$many" 'BEGIN {
    for (f = 1; f <= 5; f++)
        for (i = 1; i <= 40000; i++)
            print (f == 3 && i == 20000 ? sprintf("ab,%100000s", "") : (i % 3 ? "ab," : "cd,") i) > (dir "/m" f ".csv")
}'
same_rows() {
    name=$1
    shift
    "$cli" "$@" --threads 1 "$many"/m*.csv >"$many/one.out" 2>&1
    "$cli" "$@" --threads 3 "$many"/m*.csv >"$many/three.out" 2>&1
    if cmp -s "$many/one.out" "$many/three.out" && [ -s "$many/one.out" ]; then
        echo "ok: $name"
    else
        echo "FAIL: $name: three threads differ from one"
        failures=$((failures + 1))
    fi
}
same_rows "many rows, one thread and three" --text ab --match-case --line-number --line
grep -F -H -n ab "$many"/m*.csv >"$many/grep.out"
if cmp -s "$many/one.out" "$many/grep.out"; then
    echo "ok: many rows as grep gives them"
else
    echo "FAIL: many rows differ from grep's"
    failures=$((failures + 1))
fi
same_rows "many rows with their terms, one thread and three" --term ab --term 7 --with-term --line-number --line
same_rows "many files, one row each, one thread and three" --text cd

check "regular expression, both encodings, ignoring case" 0 "crlf.csv:2:1,Zürich
latin1.csv:2:1,Zürich" -- -P --text '^\d,z.rich$' --line-number --line --files-from list.txt

check "regular expression in a column, anchored at the field" 0 "crlf.csv:3:2,Bern
latin1.csv:3:2,BERN" -- -E --text '^b' --column city --line-number --line crlf.csv latin1.csv

check "whole words, matching case" 0 "plain.txt:3:Bern" -- -w --match-case --text Bern --line-number --line plain.txt

check "whole words of a pattern" 0 "plain.txt:1:bern bern" -- --word --regex --match-case --text 'b[a-z]+' --line-number --line plain.txt

check "an invalid pattern searches nothing" 2 "" -- --regex --term Bern --term 'a(b' --files-from list.txt
if [ "$(cat /tmp/gridsleuth-e2e-stderr.$$)" != 'gridsleuth-cli: invalid regular expression "a(b" at position 3: missing closing parenthesis' ]; then
    echo "FAIL: the invalid pattern is named: $(cat /tmp/gridsleuth-e2e-stderr.$$)"
    failures=$((failures + 1))
fi

rm -rf "$exports"
rm -f "$out" /tmp/gridsleuth-e2e-stderr.$$

[ "$failures" -eq 0 ] || { echo "$failures failed"; exit 1; }
