#!/usr/bin/python3
"""Benchmarks gridsleuth-cli --archives on the big corpus kept compressed: every file gzipped beside
rg -z and zgrep with the same flags, and the corpus as one .zip and one .tar.zst beside the gzip
figure; then the peak memory of each. The tools are interleaved: every round runs each command once,
in a rotating order, so that the noise of a shared machine hits them all alike. Run by hand; see
bench/README.md.

Usage: bench/archives/run.py [--corpus DIR] [--work DIR] [--cli PATH] [--runs N] [--term T]
       [--no-zgrep] [--before OLDER_CLI]
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent.parent


def fail(message):
    print(f"archives/run.py: {message}", file=sys.stderr)
    sys.exit(2)


def prepare(corpus, work):
    """Writes the compressed copies of the big corpus once: gz/ (one .gz a file, gzip -6),
    corpus.zip and corpus.tar.zst (members big/orders-NNNN.csv)."""
    big = corpus / "big"
    names = sorted(p.name for p in big.glob("*.csv"))
    if not names:
        fail(f"no corpus in {big}: write it with build/bench/corpus/gs-corpus --out {corpus}")
    gz = work / "gz"
    if not (gz / (names[-1] + ".gz")).exists():
        gz.mkdir(parents=True, exist_ok=True)
        print(f"gzipping {len(names)} files into {gz} ...", flush=True)
        subprocess.run(f"ls | xargs -P2 -n50 sh -c 'for f; do gzip -6 -c \"$f\" > {gz}/\"$f\".gz; done' _",
                       shell=True, cwd=big, check=True)
    if not (work / "corpus.zip").exists():
        print("writing corpus.zip ...", flush=True)
        subprocess.run(["bsdtar", "--format", "zip", "-cf", str(work / "corpus.zip.part"), "big"], cwd=corpus,
                       check=True)
        (work / "corpus.zip.part").rename(work / "corpus.zip")
    if not (work / "corpus.tar.zst").exists():
        print("writing corpus.tar.zst ...", flush=True)
        subprocess.run(f"bsdtar -cf - big | zstd -q -T2 -3 -o {work}/corpus.tar.zst.part", shell=True,
                       cwd=corpus, check=True)
        (work / "corpus.tar.zst.part").rename(work / "corpus.tar.zst")
    return names


def timed(command, out_path):
    with open(out_path, "wb") as out:
        start = time.monotonic()
        proc = subprocess.Popen(command, stdout=out, stderr=subprocess.DEVNULL, shell=isinstance(command, str))
        _, status, usage = os.wait4(proc.pid, 0)
        wall = time.monotonic() - start
    return wall, usage.ru_utime + usage.ru_stime, os.waitstatus_to_exitcode(status)


def peak_kib(command):
    r = subprocess.run(["/usr/bin/time", "-f", "%M", "sh", "-c", command + " > /dev/null 2>&1"],
                       capture_output=True, text=True)
    return int(r.stderr.strip().splitlines()[-1])


def same_rows_text(out, key):
    """The rows a command wrote, each file named by its plain name only (orders-0001.csv for
    gz/orders-0001.csv.gz and corpus.zip!/big/orders-0001.csv), to compare the formats' rows with
    those of the plain search."""
    path = out / (key.replace(" ", "_").replace("/", "_").replace("*", "") + ".txt")
    rows = []
    with open(path, "rb") as f:
        for line in f:
            name, sep, rest = line.partition(b":")
            name = name.rsplit(b"/", 1)[-1]
            if name.endswith(b".gz"):
                name = name[:-3]
            rows.append(name + sep + rest)
    return rows


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--corpus", default=str(ROOT / "bench" / "corpus-data"))
    parser.add_argument("--work", default="/tmp/gs-archives-bench")
    parser.add_argument("--cli", default=str(ROOT / "build" / "src" / "cli" / "gridsleuth-cli"))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--term", default="Thornquist")
    parser.add_argument("--no-zgrep", action="store_true", help="leave zgrep out (it takes long)")
    parser.add_argument("--before", help="another gridsleuth-cli (an older build) run on the zip and the tar too")
    args = parser.parse_args()
    for tool in ("rg", "zgrep", "bsdtar", "zstd", "/usr/bin/time"):
        if shutil.which(tool) is None:
            fail(f"missing {tool}; install with: sudo apt-get install ripgrep gzip libarchive-tools zstd time")
    corpus, work = Path(args.corpus).resolve(), Path(args.work).resolve()
    work.mkdir(parents=True, exist_ok=True)
    names = prepare(corpus, work)
    cli, term = args.cli, args.term
    gz_files = " ".join(f"gz/{n}.gz" for n in names)
    # The flags of task a of bench/run.py: line numbers and lines, exact case, two threads.
    commands = {
        "gs -z gz/": f"{cli} -z -j2 --text {term} --line-number --line --match-case gz/",
        "rg -z gz/": f"rg -z -j2 -F -s -n --no-heading --with-filename --no-config {term} gz/",
        "gs -z corpus.zip": f"{cli} -z -j2 --text {term} --line-number --line --match-case corpus.zip",
        "gs -z corpus.tar.zst": f"{cli} -z -j2 --text {term} --line-number --line --match-case corpus.tar.zst",
        "gs plain big/": f"{cli} -j2 --text {term} --line-number --line --match-case {corpus}/big/",
    }
    if args.before:
        for name in ("corpus.zip", "corpus.tar.zst"):
            commands[f"before: gs -z {name}"] = commands[f"gs -z {name}"].replace(cli, args.before, 1)
    if not args.no_zgrep:
        commands["zgrep gz/*.gz"] = f"zgrep -F -H -n {term} {gz_files}"
    os.chdir(work)
    out = work / "out"
    out.mkdir(exist_ok=True)
    walls = {k: [] for k in commands}
    cpus = {k: [] for k in commands}
    rows = {}
    keys = list(commands)
    for round_ in range(args.runs + 1):  # round 0 warms the cache and counts rows
        order = keys[round_ % len(keys):] + keys[:round_ % len(keys)]
        for key in order:
            path = out / (key.replace(" ", "_").replace("/", "_").replace("*", "") + ".txt")
            wall, cpu, code = timed(commands[key], path)
            if code not in (0, 1):
                fail(f"{key} exited {code}")
            if round_ == 0:
                rows[key] = sum(1 for _ in open(path, "rb"))
            else:
                walls[key].append(wall)
                cpus[key].append(cpu)
    med = {k: statistics.median(v) for k, v in walls.items()}
    print(f"\n{args.runs} interleaved rounds, term {term}, medians:\n")
    print(f"| {'command':<22} | wall s | cpu s | rows | same rows | peak MiB |")
    print("|---|---:|---:|---:|---|---:|")
    plain = same_rows_text(out, "gs plain big/")
    for key in keys:
        peak = peak_kib(commands[key]) / 1024
        mine = same_rows_text(out, key)
        # A folder is searched in the order its scan gives, ripgrep's in any order.
        same = "yes" if mine == plain else "in other order" if sorted(mine) == sorted(plain) else "no"
        print(f"| {key:<22} | {med[key]:.2f} | {statistics.median(cpus[key]):.2f} | {rows[key]} | {same} | {peak:.0f} |")
    gz = med["gs -z gz/"]
    print()
    print(f"gs -z gz/ / rg -z gz/:              {gz / med['rg -z gz/']:.2f}x (target at most 1.0x)")
    if "zgrep gz/*.gz" in med:
        print(f"gs -z gz/ / zgrep:                  {gz / med['zgrep gz/*.gz']:.2f}x (must be below 1)")
    print(f"gs -z corpus.zip / gs -z gz/:       {med['gs -z corpus.zip'] / gz:.2f}x (target at most 1.3x)")
    print(f"gs -z corpus.tar.zst / gs -z gz/:   {med['gs -z corpus.tar.zst'] / gz:.2f}x (target at most 1.3x)")


if __name__ == "__main__":
    main()
