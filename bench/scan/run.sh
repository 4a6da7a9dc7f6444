#!/bin/sh
# Folder scan against find(1) on a generated tree of 50,000 small files, in the same run.
# hyperfine has no interleaving of its own, so the two commands are measured in alternating rounds
# and the medians and ratio are taken over every run of every round.
# Usage: bench/scan/run.sh [BUILD_DIR] [TREE_DIR]   (after building with the README's command)
set -eu
cd "$(dirname "$0")/../.."
BUILD=${1:-build}
TREE=${2:-/tmp/gs-scan-tree}
ROUNDS=${ROUNDS:-6}
RUNS=${RUNS:-10}
OUT=$(mktemp -d)
trap 'rm -rf "$OUT"' EXIT

command -v hyperfine >/dev/null || { echo "hyperfine is needed (apt-get install hyperfine)"; exit 1; }
cmake --build "$BUILD" --target scan_bench >/dev/null
/usr/bin/python3 bench/scan/make_tree.py "$TREE"
SCAN="$BUILD/bench/scan/scan_bench $TREE csv"
FIND="find $TREE -type f -iname '*.csv'"

# Both must find the same files (the scan leaves out hidden and "~" files; the tree has none).
[ "$(eval "$SCAN" | sort | md5sum)" = "$(eval "$FIND" | sort | md5sum)" ] || { echo "outputs differ"; exit 1; }
echo "files found: $(eval "$SCAN" | wc -l) of $(cat "$TREE/.complete")"

i=1
while [ "$i" -le "$ROUNDS" ]; do
    if [ $((i % 2)) -eq 1 ]; then first=$FIND; second=$SCAN; else first=$SCAN; second=$FIND; fi
    hyperfine -N --style none --warmup 2 --runs "$RUNS" --export-json "$OUT/round$i.json" \
        -n "$(echo "$first" | cut -d' ' -f1 | xargs basename)" "$first" \
        -n "$(echo "$second" | cut -d' ' -f1 | xargs basename)" "$second" >/dev/null
    i=$((i + 1))
done

/usr/bin/python3 - "$OUT" <<'PY'
import glob, json, statistics, sys
times = {}
for path in sorted(glob.glob(sys.argv[1] + "/round*.json")):
    for result in json.load(open(path))["results"]:
        times.setdefault(result["command"], []).extend(result["times"])
scan = statistics.median(times["scan_bench"])
find = statistics.median(times["find"])
for name, value in (("find", find), ("scan_bench", scan)):
    print(f"{name:10s} median {value * 1000:7.2f} ms over {len(times[name])} runs")
print(f"ratio scan/find: {scan / find:.2f}")
PY
