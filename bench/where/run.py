#!/usr/bin/env python3
"""Times a condition on named columns against the plain column search of its text, sqlite3 and csvgrep.

    bench/where/run.py [--corpus DIR] [--cli PATH] [--runs 5] [--files 20] [--city Berlin] [--out DIR]

On the generated corpus (bench/corpus; its big files all have the columns id, customer, city,
country, order_date, amount, currency, status, note), every round runs, in a rotating order:

- on every big file: gridsleuth-cli --where 'amount>1000 AND city:CITY' and the plain column search
  of that text, --column city --text CITY (both with line numbers and lines, two threads);
- on one file joining the first --files UTF-8 big files (header once): the same condition, sqlite3
  importing the file into a fresh in-memory table and running the equivalent SELECT (CAST(amount AS
  REAL) > 1000 AND city LIKE '%CITY%', which also ignores ASCII case), and csvgrep -c city -m CITY of
  Debian's csvkit beside gridsleuth-cli --where city:CITY --match-case (csvgrep cannot compare numbers).

One warm-up round, then --runs timed rounds; medians of wall seconds and of processor seconds (user
and system, which a busy machine disturbs less). Rows are counted, so that each pair is seen to agree.
"""

import argparse
import os
import resource
import shutil
import statistics
import subprocess
import sys
import time


def cpu_of_children():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def timed(command, out_path, cwd, stdin_path=None):
    with open(out_path, "wb") as out:
        stdin = open(stdin_path, "rb") if stdin_path else None
        cpu = cpu_of_children()
        start = time.perf_counter()
        result = subprocess.run(command, stdout=out, stderr=subprocess.PIPE, stdin=stdin, cwd=cwd)
        elapsed = time.perf_counter() - start
        if stdin:
            stdin.close()
    if result.returncode not in (0, 1):
        sys.exit(f"failed ({result.returncode}): {command}\n{result.stderr.decode(errors='replace')}")
    return elapsed, cpu_of_children() - cpu


def count_rows(path, kind):
    with open(path, "rb") as f:
        data = f.read()
    if kind == "lines":
        return data.count(b"\n")
    # CSV with a header line, records possibly spanning lines: count with Python's csv module.
    import csv
    import io
    rows = list(csv.reader(io.StringIO(data.decode("utf-8", errors="replace"), newline="")))
    return max(0, len(rows) - 1)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.path.dirname(os.path.dirname(here))
    parser = argparse.ArgumentParser()
    parser.add_argument("--corpus", default=os.path.join(root, "bench", "corpus-data"))
    parser.add_argument("--cli", default=os.path.join(root, "build", "src", "cli", "gridsleuth-cli"))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--files", type=int, default=20)
    parser.add_argument("--city", default="Berlin")
    parser.add_argument("--out", default="/tmp/gs-where-bench")
    args = parser.parse_args()
    if not shutil.which("sqlite3"):
        sys.exit("sqlite3 is missing: sudo apt-get install sqlite3")
    if subprocess.run(["/usr/bin/python3", "-c", "import csvkit"], capture_output=True).returncode != 0:
        sys.exit("csvkit is missing: sudo apt-get install python3-csvkit")
    os.makedirs(args.out, exist_ok=True)
    corpus = os.path.abspath(args.corpus)
    cli = os.path.abspath(args.cli)
    city = args.city
    condition = f"amount>1000 AND city:{city}"

    # One file joining the first UTF-8 big files without a byte-order mark, its header once.
    with open(os.path.join(corpus, "big-files.tsv")) as f:
        table = [line.rstrip("\n").split("\t") for line in f][1:]
    chosen = [row[0] for row in table if row[1] == "utf-8" and row[0].startswith("big/") and row[4] == "0"]
    chosen = chosen[: args.files]
    joined = os.path.join(args.out, "joined.csv")
    with open(joined, "wb") as out:
        for i, path in enumerate(chosen):
            with open(os.path.join(corpus, path), "rb") as f:
                data = f.read()
            if i > 0:
                data = data[data.index(b"\n") + 1:]
            if not data.endswith(b"\n"):
                data += b"\n"
            out.write(data)
    sql = os.path.join(args.out, "query.sql")
    with open(sql, "w") as f:
        f.write(".mode csv\n.headers on\n")
        f.write(f".import --csv {joined} t\n")
        f.write(f"SELECT * FROM t WHERE CAST(amount AS REAL) > 1000 AND city LIKE '%{city}%';\n")
    csvgrep = ["/usr/bin/python3", "-m", "csvkit.utilities.csvgrep"]

    gs = [cli, "--threads", "2", "--line-number", "--line"]
    tasks = {
        "where, big corpus": (gs + ["--where", condition, "--files-from", "big.list"], None, "lines"),
        "column, big corpus": (gs + ["--column", "city", "--text", city, "--files-from", "big.list"], None, "lines"),
        "where, joined": (gs + ["--where", condition, joined], None, "lines"),
        "sqlite3, joined": (["sqlite3", ":memory:"], sql, "csv"),
        "where exact, joined": (gs + ["--match-case", "--where", f"city:{city}", joined], None, "lines"),
        "csvgrep, joined": (csvgrep + ["-c", "city", "-m", city, joined], None, "csv"),
    }
    names = list(tasks)
    wall = {name: [] for name in names}
    cpu = {name: [] for name in names}
    rows = {}
    for round_ in range(args.runs + 1):
        order = names[round_ % len(names):] + names[: round_ % len(names)]
        for name in order:
            command, stdin, kind = tasks[name]
            out_path = os.path.join(args.out, name.replace(" ", "_").replace(",", "") + ".out")
            w, c = timed(command, out_path, corpus, stdin)
            if round_ == 0:
                rows[name] = count_rows(out_path, kind)
            else:
                wall[name].append(w)
                cpu[name].append(c)
    print(f"{len(chosen)} files joined: {os.path.getsize(joined) / 1e6:.1f} MB; condition {condition!r}")
    print(f"{'task':24} {'wall s':>8} {'cpu s':>8} {'rows':>9}")
    med = {}
    for name in names:
        med[name] = (statistics.median(wall[name]), statistics.median(cpu[name]))
        print(f"{name:24} {med[name][0]:8.3f} {med[name][1]:8.3f} {rows[name]:9}")

    def ratio(a, b):
        return f"wall {med[a][0] / med[b][0]:.2f}x, cpu {med[a][1] / med[b][1]:.2f}x"
    print(f"where / column (big corpus): {ratio('where, big corpus', 'column, big corpus')}")
    print(f"sqlite3 / where (joined):    {ratio('sqlite3, joined', 'where, joined')}")
    print(f"csvgrep / where (joined):    {ratio('csvgrep, joined', 'where exact, joined')}")


if __name__ == "__main__":
    main()
