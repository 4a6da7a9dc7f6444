#!/usr/bin/python3
"""Benchmarks gridsleuth-cli beside ripgrep (rg -F) and GNU grep (grep -F) on the generated corpus.

Runs the search tasks a..f, the 10,000-term task, the memory check on a 4 GB file and the
correctness check (gridsleuth-cli against grep on the UTF-8 files), then prints a table of median
wall times and ratios. The tools are interleaved: every round runs each tool once, in a rotating
order, so that the noise of a shared machine hits them all alike. Run by hand; see bench/README.md.
"""

import argparse
import difflib
import json
import os
import resource
import shutil
import statistics
import subprocess
import sys
import threading
import time
from pathlib import Path

BENCH = Path(__file__).resolve().parent
ROOT = BENCH.parent
GIB = 1 << 30


def fail(message):
    print(f"run.py: {message}", file=sys.stderr)
    sys.exit(2)


def check_tools(cli):
    missing = [name for name in ("rg", "grep") if shutil.which(name) is None]
    if not Path("/usr/bin/time").exists():
        missing.append("/usr/bin/time")
    if missing:
        fail("missing " + ", ".join(missing) + "; install with: sudo apt-get install ripgrep grep time")
    if not os.access(cli, os.X_OK):
        fail(f"{cli} not found; build it with:\n  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "
             "-DGS_BUILD_GUI=OFF -DGS_BUILD_TESTS=OFF && cmake --build build --target gridsleuth-cli")


def read_list(corpus, name):
    return (corpus / name).read_text(encoding="utf-8").splitlines()


def count_rows(path):
    rows = 0
    with open(path, "rb") as f:
        while chunk := f.read(1 << 22):
            rows += chunk.count(b"\n")
    return rows


def warm(corpus, files):
    for name in files:
        with open(corpus / name, "rb") as f:
            while f.read(1 << 22):
                pass


class Tool:
    """One command of a task: argv, the file its output goes to, and how many rows are expected."""

    def __init__(self, name, argv, out, expected=None, env=None, stdout_to_out=True):
        self.name, self.argv, self.out, self.expected = name, argv, out, expected
        self.env, self.stdout_to_out = env, stdout_to_out
        self.times, self.cpu, self.error, self.timed_out, self.rows = [], [], None, False, None
        self.last_cpu = None

    def run(self, cwd, timeout):
        err_path = self.out.with_suffix(".err")
        with open(err_path, "wb") as err:
            stdout = open(self.out, "wb") if self.stdout_to_out else subprocess.DEVNULL
            if not self.stdout_to_out:
                # Empty the file before the clock starts, as opening stdout does for the other tools:
                # cutting off a large file just written can wait for the disk.
                open(self.out, "wb").close()
            try:
                start = time.perf_counter()
                proc = subprocess.Popen(self.argv, cwd=cwd, stdout=stdout, stderr=err, env=self.env)
                # A blocking wait: Popen.wait(timeout=...) polls with sleeps of up to 50 ms, which
                # would round every time up to the next poll.
                killer = threading.Timer(timeout, proc.kill)
                killer.start()
                try:
                    # wait4 also gives the child's user and system time: steadier than wall time on a
                    # busy machine.
                    _, status, usage = os.wait4(proc.pid, 0)
                    proc.returncode = os.waitstatus_to_exitcode(status)
                finally:
                    killer.cancel()
                elapsed = time.perf_counter() - start
                self.last_cpu = usage.ru_utime + usage.ru_stime
                if proc.returncode < 0 and elapsed >= timeout:
                    self.timed_out = True
                    return None
            finally:
                if stdout is not subprocess.DEVNULL:
                    stdout.close()
        if proc.returncode not in (0, 1):
            self.error = f"exit {proc.returncode}: " + err_path.read_text(errors="replace").strip()[:300]
        return elapsed


def grep_env():
    env = dict(os.environ)
    env["LC_ALL"] = "C"  # byte comparison, ASCII case folding: grep's fastest mode, and no "binary file" verdict
    return env


def make_tools(args, task, gs_opts, rg_opts, grep_opts, files_list, files, expected_gs, expected_peer, fixed=True):
    """fixed: the peers search for fixed strings (-F); otherwise their options say how patterns are read."""
    literal = ["-F"] if fixed else []
    out = args.out
    tools = []
    for threads, suffix in ((2, ""), (1, "-j1")):
        tools.append(Tool(f"gs{suffix}", [str(args.cli), *gs_opts, "--files-from", files_list, "--threads",
                                          str(threads), "--output", str(out / f"{task}.gs{suffix}.out")],
                          out / f"{task}.gs{suffix}.out", expected_gs, stdout_to_out=False))
    for threads, suffix in ((2, ""), (1, "-j1")):
        tools.append(Tool(f"rg{suffix}", ["rg", *literal, "--no-heading", "--with-filename", "--no-config",
                                          f"-j{threads}", *rg_opts, "--", *files],
                          out / f"{task}.rg{suffix}.out", expected_peer))
    if not args.skip_grep:
        tools.append(Tool("grep", ["grep", *literal, *grep_opts, "--", *files], out / f"{task}.grep.out", expected_peer,
                          env=grep_env()))
    if args.floor:
        for threads, suffix in ((2, ""), (1, "-j1")):
            tools.append(Tool(f"floor{suffix}", [str(args.floor), "--threads", str(threads), "--files-from", files_list],
                              out / f"{task}.floor{suffix}.out"))
    return tools


def measure(tools, cwd, rounds, timeout):
    # Warm-up run: fills the page cache, gives the rows, and drops tools that take too long.
    for tool in tools:
        tool.run(cwd, timeout)
        tool.rows = None if tool.timed_out else count_rows(tool.out)
    live = [t for t in tools if not t.timed_out and not t.error]
    for r in range(rounds):
        order = live[r % len(live):] + live[:r % len(live)] if live else []
        for tool in order:
            elapsed = tool.run(cwd, timeout)
            if elapsed is not None:
                tool.times.append(elapsed)
                tool.cpu.append(tool.last_cpu)


def median(tool):
    return statistics.median(tool.times) if tool.times else None


def median_cpu(tool):
    return statistics.median(tool.cpu) if tool.cpu else None


def fmt_time(tool, timeout):
    if tool.timed_out and not tool.times:
        return f"> {timeout:g} s"
    m = median(tool)
    return "error" if m is None else f"{m:.3f}"


def ratio(a, b, of=median):
    ma, mb = of(a), of(b)
    if ma is None or mb is None or mb == 0:
        return "–"
    return f"{ma / mb:.2f}"


def rows_text(tool):
    if tool.rows is None:
        return "–"
    text = f"{tool.rows:,}"
    if tool.expected is not None and tool.rows != tool.expected:
        text += f" (expected {tool.expected:,})"
    return text


def gs_line_args(term=None, terms_from=None, case=True, line=True):
    opts = ["--text", term] if term is not None else ["--terms-from", terms_from]
    if line:
        opts += ["--line-number", "--line"]
    if case:
        opts.append("--match-case")
    return opts


# A word of the generated notes holding s and k: ignoring case, these two letters are where other
# characters fold into ASCII (long s and the Kelvin sign).
KS_WORD = "desk"

# Words without ASCII letters (found nowhere in the corpus: the whole corpus is scanned), and an
# accented word of the corpus's cities.
CYRILLIC_WORD = "Москва"
GREEK_WORD = "Αθήνα"
ACCENTED_WORD = "Zürich"
# The accented part of a city of the corpus ("München"): the ASCII bytes its spellings share are
# found together in many other words.
ACCENTED_PART = "ünchen"
# The 10,000-term list with the Cyrillic word added (written into the corpus folder).
TERMS_WITH_CYRILLIC = "terms-10000-cyrillic.txt"


# Three files of 4 million lines "ab": every line is a row, so rows are handed from thread to thread
# as fast as they are found (written into the corpus folder).
AB_LINES = 4_000_000
AB_FILES = 3
AB_LIST = "ab.list"


def write_ab_files(corpus):
    folder = corpus / "ab"
    folder.mkdir(exist_ok=True)
    names = []
    for n in range(1, AB_FILES + 1):
        path = folder / f"ab-{n}.csv"
        if not path.exists() or path.stat().st_size != 3 * AB_LINES:
            path.write_bytes(b"ab\n" * AB_LINES)
        names.append(f"ab/{path.name}")
    (corpus / AB_LIST).write_text("\n".join(names) + "\n")


def list_of(manifest, corpus_name):
    """The list file (relative to the corpus folder) of a task's files."""
    return AB_LIST if corpus_name == "ab" else manifest["corpora"][corpus_name]["list"]


def write_terms_with_cyrillic(corpus, manifest):
    terms = (corpus / manifest["terms"]["list_file"]).read_text(encoding="utf-8")
    (corpus / TERMS_WITH_CYRILLIC).write_text(terms.rstrip("\n") + "\n" + CYRILLIC_WORD + "\n", encoding="utf-8")


def word_tasks():
    """Single words outside ASCII, in both case rules."""
    tasks = []
    for key, name, word in (("cy", "Cyrillic", CYRILLIC_WORD), ("gr", "Greek", GREEK_WORD),
                            ("ac", "accented", ACCENTED_WORD), ("un", "accented", ACCENTED_PART)):
        tasks.append((key, f"{name} word ({word}), -n and lines, exact case", "big", gs_line_args(word),
                      ["-s", "-n", "-e", word], ["-H", "-n", "-e", word], None, None))
        tasks.append((key + "i", f"{name} word ({word}), -n and lines, ignore case", "big",
                      gs_line_args(word, case=False), ["-i", "-n", "-e", word], ["-H", "-i", "-n", "-e", word],
                      None, None))
    return tasks


# Regular expressions of the issue that asked for them, and lists of patterns made from the terms.
REGEX_RARE_WORD = "Brightw[a-z]+er"
REGEX_ALTERNATIVES = "(Quillfeather|Marrowdale)"
REGEX_TOWN = r"\b[A-Z][a-z]+ville\b"
REGEX_DATE = r"\d{4}-\d{2}-\d{2}"
REGEX_LISTS = {100: "regex-100.txt", 1000: "regex-1000.txt"}


def write_regex_lists(corpus, manifest):
    """Patterns made from the first terms of the 10,000-term list: each term with [a-z]* in its middle."""
    terms = (corpus / manifest["terms"]["list_file"]).read_text(encoding="utf-8").split()
    for count, name in REGEX_LISTS.items():
        patterns = [t[:len(t) // 2] + "[a-z]*" + t[len(t) // 2:] for t in terms[:count]]
        (corpus / name).write_text("\n".join(patterns) + "\n", encoding="utf-8")


def regex_tasks():
    """Regular expressions and whole words, beside rg and grep reading patterns (not -F)."""
    line = ["-n"]
    tasks = []
    for key, what, pattern in (("rx", "Brightw[a-z]+er", REGEX_RARE_WORD), ("ra", "two alternatives", REGEX_ALTERNATIVES),
                               ("rv", "towns ending in ville, word bounds", REGEX_TOWN)):
        for case, suffix in ((True, ""), (False, "i")):
            rule = "exact case" if case else "ignore case"
            tasks.append((key + suffix, f"regex {what} ({pattern}), -n and lines, {rule}", "big",
                          ["--regex", *gs_line_args(pattern, case=case)],
                          ["-s" if case else "-i", *line, "-e", pattern],
                          ["-P", "-H", *([] if case else ["-i"]), *line, "-e", pattern], None, None, False))
    tasks.append(("rw", "whole word Brightwater, -n and lines, exact case", "big",
                  ["--word", *gs_line_args("Brightwater")], ["-s", "-w", *line, "-e", "Brightwater"],
                  ["-H", "-w", *line, "-e", "Brightwater"], None, None, True))
    tasks.append(("rd", f"regex without literals ({REGEX_DATE}), every line a row, -n and lines", "big",
                  ["--regex", *gs_line_args(REGEX_DATE)], ["-s", *line, "-e", REGEX_DATE],
                  ["-P", "-H", *line, "-e", REGEX_DATE], None, None, False))
    for count, name in REGEX_LISTS.items():
        tasks.append((f"r{count}", f"{count:,} regexes, -n and lines, exact case", "big",
                      ["--regex", *gs_line_args(terms_from=name)], ["-s", *line, "-f", name],
                      ["-E", "-H", *line, "-f", name], None, None, False))
    return tasks


def speed_tasks(manifest):
    t = manifest["terms"]
    big, small = manifest["corpora"]["big"]["planted"], manifest["corpora"]["small"]["planted"]
    rare, common, medium = t["rare"], t["common"], t["medium"]
    line = ["-n"]
    # (key, what, corpus, gridsleuth options, rg options, grep options, rows of gridsleuth, rows of the peers)
    return [
        ("a", "rare term, -n and lines, exact case", "big", gs_line_args(rare), ["-s", *line, "-e", rare],
         ["-H", *line, "-e", rare], big["rare_exact"], big["rare_exact"]),
        ("b", "rare term, -n and lines, ignore case", "big", gs_line_args(rare, case=False),
         ["-i", *line, "-e", rare], ["-H", "-i", *line, "-e", rare], big["rare_any_case"], big["rare_any_case"]),
        ("c", "common term, -n and lines, exact case", "big", gs_line_args(common), ["-s", *line, "-e", common],
         ["-H", *line, "-e", common], big["common"], big["common"]),
        ("d", "10 terms, -n and lines, exact case", "big", gs_line_args(terms_from=t["ten_file"]),
         ["-s", *line, "-f", t["ten_file"]], ["-H", *line, "-f", t["ten_file"]], big["ten_pairs"], big["ten_lines"]),
        ("e", "one row per file holding the medium term", "big", gs_line_args(medium, line=False),
         ["-s", "-l", "-e", medium], ["-l", "-e", medium], big["medium_files"], big["medium_files"]),
        ("f", "50,000 small files, rare term, -n and lines", "small", gs_line_args(rare),
         ["-s", *line, "-e", rare], ["-H", *line, "-e", rare], small["rare_exact"], small["rare_exact"]),
        ("di", "10 terms, -n and lines, ignore case", "big", gs_line_args(terms_from=t["ten_file"], case=False),
         ["-i", *line, "-f", t["ten_file"]], ["-H", "-i", *line, "-f", t["ten_file"]], None, None),
        ("ks", f"common word with s and k ({KS_WORD}), -n and lines, ignore case", "big",
         gs_line_args(KS_WORD, case=False), ["-i", *line, "-e", KS_WORD], ["-H", "-i", *line, "-e", KS_WORD],
         None, None),
        ("t10k", "10,000 terms, -n and lines, exact case", "big", gs_line_args(terms_from=t["list_file"]),
         ["-s", *line, "-f", t["list_file"]], ["-H", *line, "-f", t["list_file"]],
         big["ten_pairs"] + big["rare_exact"] + big["sparse"], None),
        ("t10kc", f"10,000 terms and {CYRILLIC_WORD}, -n and lines, exact case", "big",
         gs_line_args(terms_from=TERMS_WITH_CYRILLIC), ["-s", *line, "-f", TERMS_WITH_CYRILLIC],
         ["-H", *line, "-f", TERMS_WITH_CYRILLIC], big["ten_pairs"] + big["rare_exact"] + big["sparse"], None),
        ("t10kci", f"10,000 terms and {CYRILLIC_WORD}, -n and lines, ignore case", "big",
         gs_line_args(terms_from=TERMS_WITH_CYRILLIC, case=False), ["-i", *line, "-f", TERMS_WITH_CYRILLIC],
         ["-H", "-i", *line, "-f", TERMS_WITH_CYRILLIC], None, None),
        ("ab", f"{AB_FILES} files of {AB_LINES:,} lines ab, every line a row, -n and lines, exact case", "ab",
         gs_line_args("ab"), ["-s", *line, "-e", "ab"], ["-H", *line, "-e", "ab"], AB_FILES * AB_LINES,
         AB_FILES * AB_LINES),
    ] + word_tasks() + regex_tasks()


def file_encodings(corpus, manifest):
    encodings = {}
    for info in manifest["corpora"].values():
        for row in (corpus / info["file_table"]).read_text(encoding="utf-8").splitlines()[1:]:
            fields = row.split("\t")
            encodings[fields[0].encode()] = fields[1]
    return encodings


def normalized_grep_rows(path, encodings):
    """grep's rows as gridsleuth-cli prints them: CR of CR LF and a first line's byte-order mark removed,
    Windows-1252 lines converted to UTF-8."""
    rows = []
    with open(path, "rb") as f:
        for row in f:
            row = row.rstrip(b"\n")
            if row.endswith(b"\r"):
                row = row[:-1]
            name, sep, rest = row.partition(b":")
            encoding = encodings.get(name)
            if encoding == "utf-8-bom" and rest.startswith(b"1:\xef\xbb\xbf"):
                rest = b"1:" + rest[5:]
            elif encoding == "windows-1252":
                rest = rest.decode("cp1252").encode("utf-8")
            rows.append(name + sep + rest)
    return rows


def same_as_grep(tools, encodings, multiple):
    """Whether gridsleuth-cli printed grep's rows (in multiple mode: once a line's repeats are merged).
    Rows of UTF-16 files are left out: grep reads their bytes and finds no ASCII text in them (the
    output check compares those files with rg, which decodes them)."""
    if "grep" not in tools:
        return "–"
    gs, grep = tools["gs"], tools["grep"]
    if gs.rows is None or grep.rows is None or gs.error or grep.error:
        return "–"
    with open(gs.out, "rb") as f:
        got = [row.rstrip(b"\n") for row in f]
    got = [row for row in got if not encodings.get(row.partition(b":")[0], "").startswith("utf-16")]
    if multiple:
        got = [row for i, row in enumerate(got) if i == 0 or row != got[i - 1]]
    expected = normalized_grep_rows(grep.out, encodings)
    if got == expected:
        return "yes"
    diff = list(difflib.unified_diff([r.decode("utf-8", "replace")[:300] for r in expected],
                                     [r.decode("utf-8", "replace")[:300] for r in got], "grep", "gridsleuth-cli",
                                     lineterm="", n=0))
    diff_path = gs.out.with_suffix(".diff")
    diff_path.write_text("\n".join(diff) + "\n")
    print(f"  gridsleuth-cli's rows differ from grep's (all in {diff_path}):", *diff[:10], sep="\n    ")
    return "NO"


def run_speed(args, corpus, manifest, selected):
    results = []
    encodings = file_encodings(corpus, manifest)
    for key, what, corpus_name, gs_opts, rg_opts, grep_opts, exp_gs, exp_peer, *fixed in speed_tasks(manifest):
        if key not in selected:
            continue
        listing = list_of(manifest, corpus_name)
        files = read_list(corpus, listing)
        print(f"[{key}] {what} ({len(files):,} files)...", flush=True)
        tools = make_tools(args, key, gs_opts, rg_opts, grep_opts, listing, files, exp_gs, exp_peer, *fixed)
        measure(tools, corpus, args.runs, args.timeout)
        for tool in tools:
            if tool.error:
                print(f"  {tool.name}: {tool.error}")
        by_name = {t.name: t for t in tools}
        by_name["same"] = same_as_grep(by_name, encodings,
                                       key in ("d", "di", "t10k", "t10kc", "t10kci", "r100", "r1000"))
        results.append((key, what, by_name))
    return results


def print_speed_table(results, timeout):
    lines = ["| task | what | gridsleuth | gs -j1 | rg | rg -j1 | grep | gs/rg | gs-j1/rg-j1 | gs/grep "
             "| rows gs | rows rg | rows grep | same rows as grep |",
             "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|"]
    for key, what, t in results:
        lines.append(f"| {key} | {what} | {fmt_time(t['gs'], timeout)} | {fmt_time(t['gs-j1'], timeout)} "
                     f"| {fmt_time(t['rg'], timeout)} | {fmt_time(t['rg-j1'], timeout)} "
                     f"| {fmt_time(t['grep'], timeout) if 'grep' in t else '–'} | {ratio(t['gs'], t['rg'])} "
                     f"| {ratio(t['gs-j1'], t['rg-j1'])} | {ratio(t['gs'], t['grep']) if 'grep' in t else '–'} "
                     f"| {rows_text(t['gs'])} | {rows_text(t['rg'])} | {rows_text(t['grep']) if 'grep' in t else '–'} "
                     f"| {t['same']} |")
    # Processor time (user + system) of one thread each, steadier than wall time on a busy machine,
    # and the read limit: every file read with no search (gs-read-floor).
    floor = all("floor" in t for _, _, t in results)
    lines += ["", "| task | gs -j1 CPU s | rg -j1 CPU s | gs/rg CPU, 1 thread | gs/rg CPU, 2 threads"
              + (" | read floor | floor -j1 | gs/floor | gs-j1/floor-j1 | gs-j1/floor-j1 CPU |" if floor else " |"),
              "|---|---|---|---|---|" + ("---|---|---|---|---|" if floor else "")]
    for key, _, t in results:
        cpu = median_cpu(t["gs-j1"])
        rg_cpu = median_cpu(t["rg-j1"])
        row = (f"| {key} | {'–' if cpu is None else f'{cpu:.3f}'} | {'–' if rg_cpu is None else f'{rg_cpu:.3f}'} "
               f"| {ratio(t['gs-j1'], t['rg-j1'], median_cpu)} | {ratio(t['gs'], t['rg'], median_cpu)} |")
        if floor:
            row += (f" {fmt_time(t['floor'], timeout)} | {fmt_time(t['floor-j1'], timeout)} "
                    f"| {ratio(t['gs'], t['floor'])} | {ratio(t['gs-j1'], t['floor-j1'])} "
                    f"| {ratio(t['gs-j1'], t['floor-j1'], median_cpu)} |")
        lines.append(row)
    by_key = {key: t for key, _, t in results}
    if "d" in by_key and "t10k" in by_key:
        lines.append("")
        lines.append(f"10,000 terms against 10 terms (gridsleuth, 2 threads): {ratio(by_key['t10k']['gs'], by_key['d']['gs'])}×"
                     f" (rg: {ratio(by_key['t10k']['rg'], by_key['d']['rg'])}×)")
    return "\n".join(lines)


def make_huge(corpus, size):
    """A file of at least `size` bytes: plain UTF-8 files of the big corpus (LF, final line break) in a row."""
    huge = corpus / "huge" / "huge.csv"
    if huge.exists() and huge.stat().st_size >= size:
        return huge
    table = (corpus / "big-files.tsv").read_text(encoding="utf-8").splitlines()[1:]
    plain = [row.split("\t")[0] for row in table
             if row.split("\t")[1:5] == ["utf-8", "0", "1", "0"]]
    huge.parent.mkdir(exist_ok=True)
    print(f"writing {huge} ({size / GIB:.1f} GiB)...", flush=True)
    written = 0
    with open(huge, "wb") as out:
        while written < size:
            for name in plain:
                with open(corpus / name, "rb") as f:
                    written += out.write(f.read())
                if written >= size:
                    break
    return huge


def time_v(argv, out, cwd, env=None):
    """Runs argv under /usr/bin/time -v; returns (wall seconds, peak RSS in MB, exit status)."""
    report = out.with_suffix(".time")
    with open(out, "wb") as stdout:
        proc = subprocess.run(["/usr/bin/time", "-v", "-o", str(report), *argv], stdout=stdout,
                              stderr=subprocess.DEVNULL, env=env, cwd=cwd)
    wall, rss = None, None
    for line in report.read_text().splitlines():
        line = line.strip()
        if line.startswith("Maximum resident set size"):
            rss = int(line.rsplit(":", 1)[1]) / 1024
        elif line.startswith("Elapsed (wall clock) time"):
            parts = line.rsplit(" ", 1)[1].split(":")
            wall = sum(float(p) * 60 ** i for i, p in enumerate(reversed(parts)))
    return wall, rss, proc.returncode


def run_memory(args, corpus, manifest):
    huge = make_huge(corpus, int(args.huge_gib * GIB))
    rel = str(huge.relative_to(corpus))
    rare = manifest["terms"]["rare"]
    out = args.out
    runs = [
        ("gridsleuth-cli", [str(args.cli), *gs_line_args(rare), "--output", str(out / "mem.gs.out"), rel], None),
        ("rg -F", ["rg", "-F", "-s", "--no-config", "--no-heading", "-H", "-n", "-e", rare, rel], None),
        ("rg -F --no-mmap", ["rg", "-F", "-s", "--no-config", "--no-mmap", "--no-heading", "-H", "-n", "-e", rare,
                             rel], None),
        ("grep -F", ["grep", "-F", "-H", "-n", "-e", rare, rel], grep_env()),
    ]
    print(f"[mem] peak memory on {rel} ({huge.stat().st_size / GIB:.2f} GiB)...", flush=True)
    warm(corpus, [rel])
    lines = ["| tool | wall s | peak RSS MB | rows |", "|---|---|---|---|"]
    for name, argv, env in runs:
        target = out / ("mem." + name.split()[0].replace("-cli", "") + (".nommap" if "mmap" in name else "") + ".out")
        if name == "gridsleuth-cli":
            wall, rss, status = time_v(argv, out / "mem.gs.stdout", corpus, env)
            target = out / "mem.gs.out"
        else:
            wall, rss, status = time_v(argv, target, corpus, env)
        rows = count_rows(target) if target.exists() else 0
        lines.append(f"| {name} | {wall:.2f} | {rss:.1f} | {rows:,} |" + ("" if status in (0, 1) else f" exit {status}"))
    if not args.keep_huge:
        huge.unlink()
    return "\n".join(lines)


def make_one_line(corpus, size, term):
    """A file of one line of `size` bytes of CSV fields, with `term` only at its very end."""
    path = corpus / "huge" / "one-line.csv"
    if path.exists() and path.stat().st_size == size + len(term) + 1:
        return path
    path.parent.mkdir(exist_ok=True)
    print(f"writing {path} ({size / GIB:.1f} GiB)...", flush=True)
    piece = b"1024,Lindqvist,M\xc3\xa4lar\xc3\xb6,\"a, b\",2026-12-13,17.50,SEK;" * 16384
    with open(path, "wb") as out:
        written = 0
        while written < size:
            written += out.write(piece[:size - written])
        out.write(term.encode() + b"\n")
    return path


def run_long_line(args, corpus, manifest):
    """Peak memory on a file of one long line: a term found nowhere (the line cannot match) and the
    term at the line's end, with and without the line in the rows; with --before, that build too."""
    rare = manifest["terms"]["rare"]
    one = make_one_line(corpus, int(args.long_line_gib * GIB), rare)
    rel = str(one.relative_to(corpus))
    builds = [("after", args.cli)] + ([("before", args.before.resolve())] if args.before else [])
    cases = [
        ("no match", ["--text", "Nowhereterm", "--line-number"]),
        ("no match, lines", ["--text", "Nowhereterm", "--line-number", "--line"]),
        ("no match, 3 terms ignoring case, lines", ["--term", "Nowhereterm", "--term", "Москва", "--term", "nirgends",
                                                    "--line"]),
        ("match at the end", ["--text", rare, "--line-number"]),
        ("match at the end, lines", ["--text", rare, "--line-number", "--line"]),
    ]
    print(f"[longline] peak memory on {rel} ({one.stat().st_size / GIB:.2f} GiB, one line)...", flush=True)
    warm(corpus, [rel])
    header = "| case | " + " | ".join(f"{name} wall s | {name} peak RSS MB" for name, _ in builds) + " | rows |"
    lines = [header, "|---|" + "---|---|" * len(builds) + "---|"]
    for case, opts in cases:
        cells, rows = [], None
        for name, cli in builds:
            target = args.out / f"longline.{name}.out"
            wall, rss, status = time_v([str(cli), *opts, rel], target, corpus)
            rows = count_rows(target)
            target.unlink()
            cells.append(f"{wall:.2f} | {rss:.1f}" + ("" if status in (0, 1) else f" (exit {status})"))
        lines.append(f"| {case} | " + " | ".join(cells) + f" | {rows} |")
    if not args.keep_huge:
        one.unlink()
    return "\n".join(lines)


def strip_grep_row(row, bom_files):
    """grep prints a CR LF line with its CR and the first line of a file with its byte-order mark."""
    if row.endswith(b"\r"):
        row = row[:-1]
    path, _, rest = row.partition(b":")
    if path in bom_files and rest.startswith(b"1:\xef\xbb\xbf"):
        rest = b"1:" + rest[5:]
    return path + b":" + rest


def run_check(args, corpus, manifest):
    """gridsleuth-cli must print exactly what grep -F -H -n prints on the UTF-8 files (CR of CR LF removed)."""
    t = manifest["terms"]
    terms = [t["rare"], t["common"], t["medium"], t["ten"][0], "Zürich", "O'Brien", "\"fragile\"", "Müller, "]
    out = args.out
    lines = ["| files | term | rows gs | rows peer | same |", "|---|---|---|---|---|"]
    all_same = True
    for corpus_name in ("big", "small"):
        info = manifest["corpora"][corpus_name]
        files = read_list(corpus, info["utf8_list"])
        table = (corpus / info["file_table"]).read_text(encoding="utf-8").splitlines()[1:]
        bom_files = {row.split("\t")[0].encode() for row in table if row.split("\t")[1] == "utf-8-bom"}
        for i, term in enumerate(terms):
            gs_out = out / f"check.{corpus_name}.{i}.gs.out"
            grep_out = out / f"check.{corpus_name}.{i}.grep.out"
            gs = subprocess.run([str(args.cli), "--text", term, "--line-number", "--line", "--match-case",
                                 "--files-from", info["utf8_list"], "--threads", "2", "--output", str(gs_out)],
                                cwd=corpus, stderr=subprocess.PIPE)
            with open(grep_out, "wb") as f:
                subprocess.run(["grep", "-F", "-H", "-n", "-e", term, "--", *files], cwd=corpus, stdout=f,
                               env=grep_env())
            expected = [strip_grep_row(r, bom_files) for r in grep_out.read_bytes().split(b"\n")[:-1]]
            got = gs_out.read_bytes().split(b"\n")[:-1] if gs_out.exists() else []
            same = expected == got and gs.returncode in (0, 1)
            all_same &= same
            lines.append(f"| {corpus_name}, UTF-8 (against grep) | `{term}` | {len(got):,} | {len(expected):,} | {'yes' if same else 'NO'} |")
            if not same:
                diff = list(difflib.unified_diff([r.decode("utf-8", "replace")[:300] for r in expected],
                                                 [r.decode("utf-8", "replace")[:300] for r in got],
                                                 "grep", "gridsleuth-cli", lineterm="", n=1))
                (out / f"check.{corpus_name}.{i}.diff").write_text("\n".join(diff) + "\n")
                print(f"  difference for {term!r} on {corpus_name} (first lines; all in "
                      f"{out}/check.{corpus_name}.{i}.diff):", *diff[:12], sep="\n    ")
                if gs.stderr:
                    print("  gridsleuth-cli said:", gs.stderr.decode(errors="replace")[:300])
    other, other_same = check_other_encodings(args, corpus, manifest)
    return "\n".join(lines + other), all_same and other_same


def check_other_encodings(args, corpus, manifest):
    """Windows-1252 files against grep given the term in Windows-1252 (its output decoded), and UTF-16 files
    against rg, which decodes a UTF-16 file with a byte-order mark itself."""
    out = args.out
    lines, all_same = [], True
    for corpus_name in ("big", "small"):
        info = manifest["corpora"][corpus_name]
        table = [row.split("\t") for row in (corpus / info["file_table"]).read_text(encoding="utf-8").splitlines()[1:]]
        for encoding, terms in (("windows-1252", ["Zürich", "Brightwater", "Müller, "]),
                                ("utf-16le-bom", ["Zürich", "O'Brien", "Lefèvre"])):
            files = [row[0] for row in table if row[1] == encoding]
            if not files:
                continue
            listing = out / f"check.{corpus_name}.{encoding}.list"
            listing.write_text("".join(f + "\n" for f in files))
            for i, term in enumerate(terms):
                gs_out = out / f"check.{corpus_name}.{encoding}.{i}.gs.out"
                subprocess.run([str(args.cli), "--text", term, "--line-number", "--line", "--match-case",
                                "--files-from", str(listing), "--threads", "2", "--output", str(gs_out)], cwd=corpus,
                               stderr=subprocess.DEVNULL)
                if encoding == "windows-1252":
                    peer = "grep"
                    raw = subprocess.run(["grep", "-F", "-H", "-n", "-e", term.encode("cp1252"), "--", *files],
                                         cwd=corpus, capture_output=True, env=grep_env()).stdout
                    text = raw.decode("cp1252").encode("utf-8")
                else:
                    peer = "rg -j1"
                    text = subprocess.run(["rg", "-F", "-s", "-j1", "--no-config", "--no-heading", "-H", "-n", "-e",
                                           term, "--", *files], cwd=corpus, capture_output=True).stdout
                expected = [r[:-1] if r.endswith(b"\r") else r for r in text.split(b"\n")[:-1]]
                got = gs_out.read_bytes().split(b"\n")[:-1] if gs_out.exists() else []
                same = expected == got
                all_same &= same
                lines.append(f"| {corpus_name}, {encoding} (against {peer}) | `{term}` | {len(got):,} "
                             f"| {len(expected):,} | {'yes' if same else 'NO'} |")
                if not same:
                    diff = list(difflib.unified_diff([r.decode("utf-8", "replace")[:300] for r in expected],
                                                     [r.decode("utf-8", "replace")[:300] for r in got],
                                                     peer, "gridsleuth-cli", lineterm="", n=1))
                    name = f"check.{corpus_name}.{encoding}.{i}.diff"
                    (out / name).write_text("\n".join(diff) + "\n")
                    print(f"  difference for {term!r} in the {encoding} files of {corpus_name} (all in {out}/{name}):",
                          *diff[:12], sep="\n    ")
    return lines, all_same


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--corpus", type=Path, default=BENCH / "corpus-data", help="folder written by gs-corpus")
    parser.add_argument("--cli", type=Path, default=ROOT / "build/src/cli/gridsleuth-cli")
    parser.add_argument("--floor", type=Path, default=ROOT / "build/bench/floor/gs-read-floor",
                        help="the read limit: gs-read-floor, run beside the tools when it is there")
    parser.add_argument("--runs", type=int, default=5, help="timed rounds per task (after one warm-up round)")
    parser.add_argument("--timeout", type=float, default=60, help="seconds after which a run is stopped")
    parser.add_argument("--tasks", default="a,b,c,d,e,f,di,ks,t10k,t10kc,t10kci,cy,cyi,gr,gri,ac,aci,un,uni,ab,"
                                           "rx,rxi,ra,rai,rv,rvi,rw,rd,r100,r1000,mem,check",
                        help="comma-separated subset of the default")
    parser.add_argument("--out", type=Path, default=Path("/tmp/gs-bench"), help="where outputs and the table go")
    parser.add_argument("--skip-grep", action="store_true",
                        help="leave GNU grep out of the speed tasks (its columns and the row check show as –)")
    parser.add_argument("--huge-gib", type=float, default=4.0, help="size of the memory check's file")
    parser.add_argument("--keep-huge", action="store_true", help="keep the memory checks' files for the next run")
    parser.add_argument("--long-line-gib", type=float, default=4.0, help="length of the line of the longline task")
    parser.add_argument("--before", type=Path, help="longline: another build measured beside --cli")
    args = parser.parse_args()

    args.cli = args.cli.resolve()
    check_tools(args.cli)
    args.floor = args.floor.resolve() if os.access(args.floor, os.X_OK) else None
    if args.floor is None:
        print("run.py: no gs-read-floor (cmake --build build --target gs-read-floor): no read limit in the table")
    corpus = args.corpus.resolve()
    if not (corpus / "corpus.json").exists():
        fail(f"no corpus in {corpus}; write it with build/bench/corpus/gs-corpus")
    manifest = json.loads((corpus / "corpus.json").read_text())
    args.out.mkdir(parents=True, exist_ok=True)
    selected = set(args.tasks.split(","))
    # 50,000 paths on one command line: make room for them (the argument space is a quarter of the stack limit).
    soft, hard = resource.getrlimit(resource.RLIMIT_STACK)
    want = 64 << 20
    if soft != resource.RLIM_INFINITY and soft < want and (hard == resource.RLIM_INFINITY or hard >= want):
        resource.setrlimit(resource.RLIMIT_STACK, (want, hard))

    write_terms_with_cyrillic(corpus, manifest)
    write_regex_lists(corpus, manifest)
    if "ab" in selected:
        write_ab_files(corpus)
    print(f"corpus {corpus} (checksum {manifest['checksum']}), {args.runs} rounds, outputs in {args.out}")
    print("warming the page cache...", flush=True)
    for name in ("big", "small"):
        warm(corpus, read_list(corpus, manifest["corpora"][name]["list"]))

    report = [f"gridsleuth-cli {args.cli}; {subprocess.run(['rg', '--version'], capture_output=True, text=True).stdout.splitlines()[0]}; "
              f"{subprocess.run(['grep', '--version'], capture_output=True, text=True).stdout.splitlines()[0]}; "
              f"{os.cpu_count()} cores; median of {args.runs} interleaved runs, warm cache, seconds", ""]
    speed = run_speed(args, corpus, manifest, selected)
    if speed:
        report.append(print_speed_table(speed, args.timeout))
    status = 0
    if "mem" in selected:
        report += ["", run_memory(args, corpus, manifest)]
    if "longline" in selected:
        report += ["", run_long_line(args, corpus, manifest)]
    if "check" in selected:
        table, same = run_check(args, corpus, manifest)
        report += ["", "gridsleuth-cli --text T --line-number --line --match-case against grep -F -H -n "
                   "(UTF-8 files, CR of CR LF and byte-order mark removed); Windows-1252 files against grep (term and output "
                   "converted); UTF-16 files against rg:", "", table]
        status = 0 if same else 1
    text = "\n".join(report)
    print()
    print(text)
    (args.out / "table.md").write_text(text + "\n")
    print(f"\n(table also in {args.out}/table.md)")
    return status


if __name__ == "__main__":
    sys.exit(main())
