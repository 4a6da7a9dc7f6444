#!/usr/bin/env python3
"""Times a search within one column against the same search of whole lines, and against csvgrep.

    bench/column/run.py [--corpus DIR] [--cli PATH] [--runs 7] [--csvgrep-files 20] [--out DIR]

On the generated corpus (bench/corpus; its big files all have the columns id, customer, city,
country, order_date, amount, currency, status, note), every round runs, in a rotating order:

- gridsleuth-cli on every big file, whole lines and --column note, for a rare and a common term
  (line numbers and lines, exact case: the unscoped search is task a or c of bench/run.py);
- csvgrep -c note -m TERM of Debian's csvkit, one run per file as it takes one file at a time, on
  the first --csvgrep-files UTF-8 big files, beside gridsleuth-cli --column note on the same files.

One warm-up round, then --runs timed rounds; medians of wall seconds. Rows are counted and compared:
gridsleuth-cli's rows within the column against csvgrep's records, file by file.
"""

import argparse
import csv
import os
import shutil
import statistics
import subprocess
import sys
import time

RARE = "Thornquist"
COMMON = "Brightwater"


def timed(command, out_path, shell, cwd):
    with open(out_path, "wb") as out:
        start = time.perf_counter()
        result = subprocess.run(command, stdout=out, stderr=subprocess.PIPE, shell=shell, cwd=cwd)
        elapsed = time.perf_counter() - start
    if result.returncode not in (0, 1):
        sys.exit(f"failed ({result.returncode}): {command}\n{result.stderr.decode(errors='replace')}")
    return elapsed


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--corpus", default=os.path.join(here, "..", "corpus-data"))
    parser.add_argument("--cli", default=os.path.join(here, "..", "..", "build", "src", "cli", "gridsleuth-cli"))
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--csvgrep-files", type=int, default=20)
    parser.add_argument("--out", default="/tmp/gs-bench-column")
    args = parser.parse_args()

    csvgrep = shutil.which("csvgrep")
    if not csvgrep:
        sys.exit("csvgrep is missing: sudo apt-get install csvkit")
    corpus = os.path.abspath(args.corpus)
    cli = os.path.abspath(args.cli)
    os.makedirs(args.out, exist_ok=True)
    big_list = os.path.join(corpus, "big.list")
    with open(os.path.join(corpus, "big-utf8.list")) as f:
        subset = [os.path.join(corpus, line.strip()) for line in f if line.strip()][: args.csvgrep_files]
    subset_list = os.path.join(args.out, "subset.list")
    with open(subset_list, "w") as f:
        f.write("".join(p + "\n" for p in subset))
    subset_bytes = sum(os.path.getsize(p) for p in subset)

    def gs(term, files_from, column):
        command = [cli, "--files-from", files_from, "--text", term, "--line-number", "--line", "--match-case"]
        return command + (["--column", "note"] if column else [])

    # csvgrep takes one file at a time: one process per file, as a user would run it.
    csvgrep_loop = "for f in " + " ".join(f"'{p}'" for p in subset) + f"; do {csvgrep} -c note -m {COMMON} \"$f\"; done"
    tasks = {
        "rare, whole lines": (gs(RARE, big_list, False), False),
        "rare, in column": (gs(RARE, big_list, True), False),
        "common, whole lines": (gs(COMMON, big_list, False), False),
        "common, in column": (gs(COMMON, big_list, True), False),
        "subset, gridsleuth in column": (gs(COMMON, subset_list, True), False),
        "subset, csvgrep -c": (csvgrep_loop, True),
    }
    names = list(tasks)
    times = {name: [] for name in names}
    for round_number in range(args.runs + 1):
        order = names[round_number % len(names):] + names[: round_number % len(names)]
        for name in order:
            command, shell = tasks[name]
            out = os.path.join(args.out, name.replace(" ", "_").replace(",", "") + ".out")
            elapsed = timed(command, out, shell, corpus)
            if round_number > 0:
                times[name].append(elapsed)
        print(f"round {round_number}{' (warm-up)' if round_number == 0 else ''} done", file=sys.stderr)

    def rows(name):
        with open(os.path.join(args.out, name.replace(" ", "_").replace(",", "") + ".out"), "rb") as f:
            return sum(1 for _ in f)

    # csvgrep prints each file's header and its matching records; count the records.
    with open(os.path.join(args.out, "subset_csvgrep_-c.out"), newline="", encoding="utf-8") as f:
        records = sum(1 for row in csv.reader(f) if row[:1] != ["id"])

    median = {name: statistics.median(times[name]) for name in names}
    print(f"gridsleuth-cli {cli}; {shutil.which('csvgrep')}; median wall seconds of {args.runs} interleaved runs\n")
    print("| search | whole lines | in column | in column / whole lines | rows (whole lines) | rows (in column) |")
    print("|---|---|---|---|---|---|")
    for term, label in ((RARE, "rare"), (COMMON, "common")):
        whole, scoped = median[f"{label}, whole lines"], median[f"{label}, in column"]
        print(f"| {label} term ({term}), {len(open(big_list).readlines()):,} files | {whole:.3f} | {scoped:.3f} | "
              f"{scoped / whole:.2f} | {rows(label + ', whole lines'):,} | {rows(label + ', in column'):,} |")
    gs_subset, grep_subset = median["subset, gridsleuth in column"], median["subset, csvgrep -c"]
    print(f"\n| {len(subset)} UTF-8 files, {subset_bytes / 1e6:.0f} MB, {COMMON} in column note | seconds | rows |")
    print("|---|---|---|")
    print(f"| gridsleuth-cli --column note | {gs_subset:.3f} | {rows('subset, gridsleuth in column'):,} |")
    print(f"| csvgrep -c note -m (one process per file) | {grep_subset:.3f} | {records:,} |")
    print(f"\ncsvgrep / gridsleuth-cli: {grep_subset / gs_subset:.1f}x")


if __name__ == "__main__":
    main()
