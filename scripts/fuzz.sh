#!/bin/sh
# Fuzzes each libFuzzer target of a build with -DGS_BUILD_FUZZERS=ON for SECONDS (default 60),
# starting from its seed corpus in tests/fuzz/corpus. An input that crashes a target, makes it
# disagree with its reference or takes longer than 20 seconds (the references are quick, so that is
# the code under test being slow) is printed and kept in fuzz-findings/; add it to the target's corpus
# folder so that CTest replays it from then on.
# Usage: scripts/fuzz.sh BUILD_DIR [SECONDS]
set -eu
cd "$(dirname "$0")/.."
build=$1
seconds=${2:-60}
findings=$PWD/fuzz-findings
failed=""
# From a fixed seed and with the runs capped (FUZZ_RUNS), a faster machine tries the same inputs as a
# slower one instead of going further: a CI run repeats what was fuzzed before it landed.
for fuzzer in DecoderFuzzer Utf8ValidatorFuzzer ListFileFuzzer NamePatternFuzzer EngineFuzzer ColumnScopeFuzzer ConditionFuzzer PatternFuzzer RecordPrefilterFuzzer ArchiveFuzzer; do
    work=$(mktemp -d)
    mkdir -p "$findings/$fuzzer"
    echo "fuzzing $fuzzer for ${seconds}s"
    if ! "$build/tests/fuzz/$fuzzer" -seed=1 -runs="${FUZZ_RUNS:-400000}" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -max_len=4096 \
        -print_final_stats=1 -artifact_prefix="$findings/$fuzzer/" "$work" "tests/fuzz/corpus/$fuzzer" \
        >"$work.log" 2>&1; then
        failed="$failed $fuzzer"
        tail -n 60 "$work.log"
        for f in "$findings/$fuzzer"/*; do
            [ -f "$f" ] && { echo "input kept as $f:"; od -A d -c "$f" | head -n 40; }
        done
    else
        grep -E "stat::number_of_executed_units|Done" "$work.log" | tail -n 2
    fi
    rm -rf "$work" "$work.log"
done
if [ -n "$failed" ]; then
    echo "fuzzing failed:$failed"
    exit 1
fi
rm -rf "$findings"
