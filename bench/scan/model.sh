#!/bin/sh
# A million entries in the file list shown in a tree view (as in the window), in the batches a folder
# scan delivers, then a name filter and a clear: FileListModel (UTF-8 entries) against a model of
# QStrings, in the same run. Time by hyperfine, peak memory by /usr/bin/time.
# Usage: bench/scan/model.sh [BUILD_DIR]
set -eu
cd "$(dirname "$0")/../.."
BUILD=${1:-build}
BENCH=$BUILD/bench/scan/file_list_model_bench
export QT_QPA_PLATFORM=offscreen
cmake --build "$BUILD" --target file_list_model_bench >/dev/null
for model in utf8 qstring; do
    /usr/bin/time -f "$model: peak memory %M KB" "$BENCH" "$model" 2>&1 | grep -v XDG_RUNTIME
done
OUT=$(mktemp)
trap 'rm -f "$OUT"' EXIT
hyperfine -N --style none --warmup 1 --runs "${RUNS:-7}" --export-json "$OUT" -n utf8 "$BENCH utf8" \
    -n qstring "$BENCH qstring" >/dev/null 2>&1
/usr/bin/python3 - "$OUT" <<'PY'
import json, statistics, sys
results = {r["command"]: statistics.median(r["times"]) for r in json.load(open(sys.argv[1]))["results"]}
for name, value in results.items():
    print(f"{name:8s} median {value:.3f} s")
print(f"ratio utf8/qstring: {results['utf8'] / results['qstring']:.2f}")
PY
