#!/usr/bin/python3
"""Times searches through the window beside gridsleuth-cli on the same files with the same options.

The window's time is window_bench's own figure, from the press of "Start Finding" to "Done." (the
window is built and the file list filled before); the command-line time is the whole process, from
start to exit. Runs alternate between the two so that a change in the machine's load hits both
alike. Prints medians, the ratio, and the window's memory and longest event-loop stall.

    bench/window/run.py [--corpus DIR] [--runs N] [--tasks rare,common,millions]

DIR is the corpus written by bench/corpus (default bench/corpus-data); build/ must hold both programs.
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
CLI = os.path.join(ROOT, "build/src/cli/gridsleuth-cli")
WINDOW = os.path.join(ROOT, "build/bench/window/window_bench")

# name: (list, text, options, files taken from the list)
TASKS = {
    "rare": ("big.list", "Thornquist", ["--line-number", "--line", "--match-case"], None),
    "common": ("big.list", "Brightwater", ["--line-number", "--line", "--match-case"], None),
    "millions": ("big.list", ",", ["--line-number", "--line"], 1000),
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--corpus", default=os.path.join(ROOT, "bench/corpus-data"))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--tasks", default="rare,common,millions")
    args = parser.parse_args()
    for tool in (CLI, WINDOW):
        if not os.access(tool, os.X_OK):
            sys.exit(f"missing {tool}: build first")
    if not os.path.exists(os.path.join(args.corpus, "big.list")):
        sys.exit(f"no corpus in {args.corpus}")
    work = tempfile.mkdtemp(prefix="gs-window-bench-")
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", XDG_RUNTIME_DIR=os.path.join(work, "runtime"))
    os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)

    for name in args.tasks.split(","):
        list_name, text, options, limit = TASKS[name]
        files = os.path.join(args.corpus, list_name)
        if limit:
            with open(files) as source:
                lines = source.readlines()[:limit]
            files = os.path.join(work, f"{name}.list")
            with open(files, "w") as target:
                target.writelines(lines)
        cli_times, window_times, reports = [], [], []
        for run in range(args.runs + 1):  # the first round warms the page cache and is not counted
            started = time.perf_counter()
            subprocess.run([CLI, "--text", text, *options, "--files-from", files, "--output", "/dev/null"],
                           cwd=args.corpus, env=env, check=False)
            cli_time = time.perf_counter() - started
            out = subprocess.run([WINDOW, "--text", text, *options, "--files-from", files], cwd=args.corpus,
                                 env=env, check=True, capture_output=True, text=True).stdout
            report = dict(line.split(" ", 1) for line in out.strip().splitlines())
            if run > 0:
                cli_times.append(cli_time)
                window_times.append(float(report["seconds"]))
                reports.append(report)
        cli, window = statistics.median(cli_times), statistics.median(window_times)
        last = reports[-1]
        print(f"{name}: \"{text}\" {' '.join(options)}, {last['files']} files, {last['rows']} rows")
        print(f"  median cli {cli:.3f} s, window {window:.3f} s, window/cli {window / cli:.2f}"
              f"  (cli {[round(t, 3) for t in cli_times]}, window {[round(t, 3) for t in window_times]})")
        print(f"  window: longest stall {max(int(r['longest_stall_ms']) for r in reports)} ms, "
              f"peak RSS {last['peak_rss_mb']} MB (before the run {last['rss_before_mb']} MB), "
              f"rows' text {last['rows_text_mb']} MB, row store {last['store_mb']} MB")


if __name__ == "__main__":
    main()
