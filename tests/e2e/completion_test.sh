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
expect --format "" -- "plain|text|"
expect --extension c -- "csv|"
expect --extension "" -- 'csv|txt|tsv|\*|'
expect --text "" -- ""
expect "$dir/ci" -- "$dir/cities one.csv|" # a name with a blank stays one word
expect --files-from "$dir/co" -- "$dir/codes.csv|"

[ "$failures" -eq 0 ] || { echo "$failures failed"; exit 1; }
