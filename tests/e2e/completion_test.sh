#!/bin/bash
# The bash completion of gridsleuth-cli: options come from the program's help, values of the
# options that take one, file names elsewhere.
# Usage: completion_test.sh COMPLETION_FILE CLI
set -u
source "$1"
cli=$2
failures=0
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
touch "$dir/cities one.csv" "$dir/codes.csv"

# expect WORDS... -- EXPECTED: completes the last word of WORDS
expect() {
    local words=() expected
    while [ "$1" != "--" ]; do words+=("$1"); shift; done
    shift
    expected=$1
    COMP_WORDS=("$cli" "${words[@]}")
    COMP_CWORD=${#words[@]}
    COMPREPLY=()
    _gridsleuth_cli
    local got="" word
    for word in "${COMPREPLY[@]}"; do got+="$word|"; done
    if [ "$got" != "$expected" ]; then
        echo "FAIL: ${words[*]}: got '$got', expected '$expected'"
        failures=$((failures + 1))
    else
        echo "ok: ${words[*]}"
    fi
}

expect --ext -- "--extension|"
expect --line -- "--line|--line-number|"
expect --ver -- "--version|"
expect --re -- "--regex|" # listed after its short forms
expect --wo -- "--word|"
expect --format "" -- "plain|text|csv|jsonl|"
expect --where "" -- ""
expect --extension c -- "csv|"
expect --extension "" -- 'csv|txt|tsv|\*|'
expect --text "" -- ""
expect "$dir/ci" -- "$dir/cities one.csv|" # a name with a blank stays one word
expect --files-from "$dir/co" -- "$dir/codes.csv|"
expect --color "" -- "never|auto|always|"
expect --color = al -- "always|" # bash splits --color=al at the '='
expect --color = -- "never|auto|always|"
expect -j "" -- "1|2|4|8|"
expect --xlsx "$dir/co" -- "$dir/codes.csv|"
expect -q -- "-q|"
expect -E -- "-E|" # one of two short forms of one option
expect -w -- "-w|"
expect --files-w -- "--files-with-matches|"

# Every option the help shows with a value has its own case here, so that what follows it is not
# completed as an option or a file name by mistake.
while read -r option; do
    if ! grep -Eq "(^|[ |])$option( |\)|$)" "$1"; then
        echo "FAIL: $option takes a value, but the completion does not know it"
        failures=$((failures + 1))
    fi
done < <("$cli" --help | sed -En 's/^  (-[a-zA-Z0-9],)? +(--[a-z-]+) [A-Z]+ .*/\2/p')

[ "$failures" -eq 0 ] || { echo "$failures failed"; exit 1; }
