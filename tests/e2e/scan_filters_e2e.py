#!/usr/bin/python3
"""The scan filters of gridsleuth-cli (--glob, --min-size, --max-size, --newer, --older) against a
model of their rules, on a small tree and many random combinations; then their refusals.
Usage: scan_filters_e2e.py CLI"""
import os
import random
import re
import tempfile
import time

from e2e_checks import check, cli, finish, run

# relative path, size, modification time (local)
TREE = [
    ("orders-1.csv", 100, "2024-01-10T08:00"),
    ("orders-2.CSV", 5000, "2024-03-01T12:30"),
    ("orders-old.csv", 2048, "2023-06-01T00:00"),
    ("notes.txt", 300, "2024-02-01T00:00"),
    ("data/orders-3.csv", 1024, "2024-02-15T10:00"),
    ("data/cities.csv", 70000, "2022-12-31T23:59"),
    ("data/deep/orders-4.csv", 1025, "2024-05-05T05:05"),
    ("data/deep/readme.md", 10, "2024-01-01T00:00"),
    ("archive/2023/orders-5.csv", 4096, "2023-12-31T23:59"),
    ("archive/2023/x.tsv", 2000, "2024-01-01T00:01"),
]
PATTERNS = ["*.csv", "orders-*", "*-?.csv", "data/*", "data/*/*.csv", "/archive/*/*", "*.TXT", "*old*",
            "cities.csv", "deep/*", "*", "*/*.csv", "orders-[12].*"]
SIZES = ["0", "100", "1K", "1025", "2K", "64K", "1M"]
DATES = ["2023-01-01", "2024-01-01", "2024-01-10T08:00", "2024-02-15", "2024-03-01T12:30", "2025-01-01"]


def local_seconds(text):
    return time.mktime(time.strptime(text, "%Y-%m-%dT%H:%M" if "T" in text else "%Y-%m-%d"))


def bytes_of(text):
    units = {"K": 1 << 10, "M": 1 << 20, "G": 1 << 30}
    return int(text[:-1]) * units[text[-1]] if text[-1] in units else int(text)


def glob_regex(pattern, path_pattern):
    """A shell pattern as fnmatch with FNM_PATHNAME | FNM_CASEFOLD reads it."""
    out, i = "", 0
    other = "[^/]" if path_pattern else "."
    while i < len(pattern):
        c = pattern[i]
        if c == "*":
            out += other + "*"
        elif c == "?":
            out += other
        elif c == "[":
            end = pattern.index("]", i + 1)
            out += "[" + pattern[i + 1:end] + "]"
            i = end
        else:
            out += re.escape(c)
        i += 1
    return re.compile(out + r"\Z", re.IGNORECASE | re.DOTALL)


def glob_matches(pattern, relative):
    path_pattern = "/" in pattern
    if path_pattern and pattern.startswith("/"):
        pattern = pattern[1:]
    subject = relative if path_pattern else relative.rsplit("/", 1)[-1]
    return glob_regex(pattern, path_pattern).match(subject) is not None


def model(include, exclude, min_size, max_size, newer, older):
    taken = []
    for relative, size, when in TREE:
        if include:
            if not any(glob_matches(p, relative) for p in include):
                continue
        elif not relative.lower().endswith(".csv"):
            continue
        if any(glob_matches(p, relative) for p in exclude):
            continue
        if min_size is not None and size < bytes_of(min_size):
            continue
        if max_size is not None and size > bytes_of(max_size):
            continue
        mtime = local_seconds(when)
        if newer is not None and not mtime > local_seconds(newer):
            continue
        if older is not None and not mtime < local_seconds(older):
            continue
        taken.append("tree/" + relative)
    return sorted(taken)


with tempfile.TemporaryDirectory() as tmp:
    for relative, size, when in TREE:
        path = os.path.join(tmp, "tree", relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write((b"Bern\n" + b"x" * size)[:size])
        os.utime(path, (local_seconds(when), local_seconds(when)))

    rng = random.Random(20261213)
    cases = 0
    for _ in range(150):
        include = rng.sample(PATTERNS, rng.choice([0, 0, 1, 2]))
        exclude = rng.sample(PATTERNS, rng.choice([0, 0, 1]))
        min_size = rng.choice([None, None] + SIZES)
        max_size = rng.choice([None, None] + SIZES)
        newer = rng.choice([None, None] + DATES)
        older = rng.choice([None, None] + DATES)
        args = []
        for p in include:
            args += ["--glob", p]
        for p in exclude:
            args += ["--glob", "!" + p]
        for option, value in (("--min-size", min_size), ("--max-size", max_size), ("--newer", newer),
                              ("--older", older)):
            if value is not None:
                args += [option, value]
        r = run("-l", *args, "Bern", "tree", cwd=tmp)
        expected = model(include, exclude, min_size, max_size, newer, older)
        got = sorted(r.stdout.decode().splitlines())
        check(f"{args}", got, expected)
        cases += 1
        # With no file taken the run says so and exits 2, as for an empty folder.
        check(f"{args}: status", r.returncode, 0 if expected else 2)
    print(f"{cases} random combinations compared with the model")

    # A file named on the command line is searched whatever the filters say.
    r = run("-l", "--glob", "*.md", "--max-size", "1", "Bern", "tree/orders-1.csv", cwd=tmp)
    check("filters leave named files alone", r.stdout, b"tree/orders-1.csv\n")

    for args, message in (
        (["--glob", "!"], "option --glob needs a non-empty pattern"),
        (["--min-size", "10X"], "option --min-size takes a size such as 500, 10K, 5M or 1G, not '10X'"),
        (["--max-size", "-1"], "option --max-size takes a size such as 500, 10K, 5M or 1G, not '-1'"),
        (["--newer", "2024-02-30"], "option --newer takes a date YYYY-MM-DD or YYYY-MM-DDTHH:MM, not '2024-02-30'"),
        (["--older", "2024-01-01T25:00"],
         "option --older takes a date YYYY-MM-DD or YYYY-MM-DDTHH:MM, not '2024-01-01T25:00'"),
    ):
        r = run(*args, "Bern", "tree", cwd=tmp)
        check(f"{args} refused", (r.returncode, r.stderr.decode().splitlines()[:1]),
              (2, ["gridsleuth-cli: " + message]))

finish()
