#!/usr/bin/env python3
"""Times a search within one column against the same search of whole lines, and against csvgrep.

    bench/column/run.py [--corpus DIR] [--cli PATH] [--runs 7] [--csvgrep-files 20] [--out DIR] [--check]

On the generated corpus (bench/corpus; its big files all have the columns id, customer, city,
country, order_date, amount, currency, status, note), every round runs, in a rotating order:

- gridsleuth-cli on every big file, whole lines and --column note, for a rare and a common term
  (line numbers and lines, exact case: the unscoped search is task a or c of bench/run.py);
- csvgrep -c note -m TERM of Debian's csvkit on the first --csvgrep-files UTF-8 big files, beside
  gridsleuth-cli --column note on the same files: csvgrep once per file (it takes one file at a
  time), and both on one file that joins them (header once), so that csvgrep starts only once.

One warm-up round, then --runs timed rounds; medians of wall seconds (and, for csvgrep and its peer,
of processor seconds, which a busy machine disturbs less). Rows are counted: gridsleuth-cli's rows
within the column next to csvgrep's records.

--check instead compares the rows of gridsleuth-cli --column (line numbers and lines, exact case)
with those of Python's csv module, line by line, on every big file without lines of megabytes
(all encodings of the corpus), for a few terms in their columns; it exits 1 on a difference.
"""

import argparse
import csv
import os
import resource
import shutil
import statistics
import subprocess
import sys
import time

RARE = "Thornquist"
COMMON = "Brightwater"


def cpu_of_children():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def timed(command, out_path, shell, cwd):
    """Wall seconds and processor seconds (user and system, the command's children included)."""
    with open(out_path, "wb") as out:
        cpu = cpu_of_children()
        start = time.perf_counter()
        result = subprocess.run(command, stdout=out, stderr=subprocess.PIPE, shell=shell, cwd=cwd)
        elapsed = time.perf_counter() - start
    if result.returncode not in (0, 1):
        sys.exit(f"failed ({result.returncode}): {command}\n{result.stderr.decode(errors='replace')}")
    return elapsed, cpu_of_children() - cpu


def reference_rows(corpus, paths, term, column):
    """path:line number:line of each line whose field in column holds term, read by Python's csv."""
    rows = []
    for path in paths:
        with open(os.path.join(corpus, path), "rb") as f:
            raw = f.read()
        if raw.startswith(b"\xff\xfe"):
            text = raw[2:].decode("utf-16-le", errors="replace")
        elif raw.startswith(b"\xef\xbb\xbf"):
            text = raw[3:].decode("utf-8", errors="replace")
        else:
            try:
                text = raw.decode("utf-8")
            except UnicodeDecodeError:
                text = raw.decode("cp1252")
        lines = text.split("\n")
        last_has_break = lines[-1] == ""
        if last_has_break:
            lines.pop()
        header = next(csv.reader([lines[0].rstrip("\r")]))
        index = [name.strip().lower() for name in header].index(column)
        for number, line in enumerate(lines[1:], start=2):
            # The CR of a CR LF is no part of the line; a CR that ends the file without a break is.
            if line.endswith("\r") and (number < len(lines) or last_has_break):
                line = line[:-1]
            fields = next(csv.reader([line]), [])
            if index < len(fields) and term in fields[index]:
                rows.append(f"{path}:{number}:{line}")
    return rows


def check(corpus, cli, out_dir):
    with open(os.path.join(corpus, "big-files.tsv")) as f:
        table = list(csv.DictReader(f, delimiter="\t"))
    paths = [row["path"] for row in table if row["long_lines"] == "0"]
    listed = os.path.join(out_dir, "check.list")
    with open(listed, "w") as f:
        f.write("".join(p + "\n" for p in paths))
    failures = 0
    for term, column in (("Z\u00fcrich", "city"), (COMMON, "note"), ("M\u00fcller", "customer"), ("EUR", "currency")):
        result = subprocess.run([cli, "--files-from", listed, "--column", column, "--text", term, "--line-number",
                                 "--line", "--match-case"], cwd=corpus, capture_output=True)
        got = sorted(result.stdout.decode("utf-8").splitlines())
        expected = sorted(reference_rows(corpus, paths, term, column))
        same = got == expected
        failures += not same
        print(f"{term} in {column}: {len(got):,} rows, Python's csv {len(expected):,}: {'same' if same else 'DIFFERENT'}")
    print(f"{len(paths):,} files, encodings: " + ", ".join(
        f"{sum(1 for row in table if row['long_lines'] == '0' and row['encoding'] == e)} {e}"
        for e in sorted({row["encoding"] for row in table})))
    return failures


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--corpus", default=os.path.join(here, "..", "corpus-data"))
    parser.add_argument("--cli", default=os.path.join(here, "..", "..", "build", "src", "cli", "gridsleuth-cli"))
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--csvgrep-files", type=int, default=20)
    parser.add_argument("--out", default="/tmp/gs-bench-column")
    parser.add_argument("--check", action="store_true", help="compare rows with Python's csv module instead")
    args = parser.parse_args()
    if args.check:
        os.makedirs(args.out, exist_ok=True)
        sys.exit(1 if check(os.path.abspath(args.corpus), os.path.abspath(args.cli), args.out) else 0)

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
    # The same records in one file (the header once), so that csvgrep starts once.
    joined = os.path.join(args.out, "subset.csv")
    with open(joined, "wb") as out:
        for i, path in enumerate(subset):
            with open(path, "rb") as f:
                if i > 0:
                    f.readline()
                shutil.copyfileobj(f, out)

    def gs(term, inputs, column):
        command = [cli, *inputs, "--text", term, "--line-number", "--line", "--match-case"]
        return command + (["--column", "note"] if column else [])

    # csvgrep takes one file at a time: one process per file, as a user would run it.
    csvgrep_loop = "for f in " + " ".join(f"'{p}'" for p in subset) + f"; do {csvgrep} -c note -m {COMMON} \"$f\"; done"
    tasks = {
        "rare, whole lines": (gs(RARE, ["--files-from", big_list], False), False),
        "rare, in column": (gs(RARE, ["--files-from", big_list], True), False),
        "common, whole lines": (gs(COMMON, ["--files-from", big_list], False), False),
        "common, in column": (gs(COMMON, ["--files-from", big_list], True), False),
        "subset, gridsleuth in column": (gs(COMMON, ["--files-from", subset_list], True), False),
        "subset, csvgrep -c": (csvgrep_loop, True),
        "joined, gridsleuth in column": (gs(COMMON, [joined], True), False),
        "joined, csvgrep -c": ([csvgrep, "-c", "note", "-m", COMMON, joined], False),
    }
    names = list(tasks)
    times = {name: [] for name in names}
    cpus = {name: [] for name in names}
    for round_number in range(args.runs + 1):
        order = names[round_number % len(names):] + names[: round_number % len(names)]
        for name in order:
            command, shell = tasks[name]
            out = os.path.join(args.out, name.replace(" ", "_").replace(",", "") + ".out")
            elapsed, cpu = timed(command, out, shell, corpus)
            if round_number > 0:
                times[name].append(elapsed)
                cpus[name].append(cpu)
        print(f"round {round_number}{' (warm-up)' if round_number == 0 else ''} done", file=sys.stderr)

    def rows(name):
        with open(os.path.join(args.out, name.replace(" ", "_").replace(",", "") + ".out"), "rb") as f:
            return sum(1 for _ in f)

    # csvgrep prints each file's header and its matching records; count the records.
    def records(name):
        with open(os.path.join(args.out, name.replace(" ", "_").replace(",", "") + ".out"), newline="",
                  encoding="utf-8") as f:
            return sum(1 for row in csv.reader(f) if row[:1] != ["id"])

    median = {name: statistics.median(times[name]) for name in names}
    cpu = {name: statistics.median(cpus[name]) for name in names}
    print(f"gridsleuth-cli {cli}; {shutil.which('csvgrep')}; median of {args.runs} interleaved runs, seconds\n")
    print("| search | whole lines, wall (CPU) | in column, wall (CPU) | in column / whole lines, wall (CPU) "
          "| rows (whole lines) | rows (in column) |")
    print("|---|---|---|---|---|---|")
    with open(big_list) as f:
        files = sum(1 for line in f if line.strip())
    for term, label in ((RARE, "rare"), (COMMON, "common")):
        w, c = f"{label}, whole lines", f"{label}, in column"
        print(f"| {label} term ({term}), {files:,} files | {median[w]:.3f} ({cpu[w]:.3f}) | {median[c]:.3f} "
              f"({cpu[c]:.3f}) | {median[c] / median[w]:.2f} ({cpu[c] / cpu[w]:.2f}) | {rows(w):,} | {rows(c):,} |")
    print(f"\n{len(subset)} UTF-8 big files, {subset_bytes / 1e6:.0f} MB, {COMMON} in the column note:\n")
    print("| how | gridsleuth-cli --column note: wall s (CPU s) | csvgrep -c note -m: wall s (CPU s) "
          "| csvgrep / gridsleuth, wall (CPU) | rows gs | records csvgrep |")
    print("|---|---|---|---|---|---|")
    for key, how in (("subset", "the files, csvgrep run once per file"), ("joined", "the files joined into one")):
        g, c = f"{key}, gridsleuth in column", f"{key}, csvgrep -c"
        print(f"| {how} | {median[g]:.3f} ({cpu[g]:.3f}) | {median[c]:.3f} ({cpu[c]:.3f}) | "
              f"{median[c] / median[g]:.1f}x ({cpu[c] / cpu[g]:.1f}x) | {rows(g):,} | {records(c):,} |")


if __name__ == "__main__":
    main()
