#!/usr/bin/python3
"""Times searches through the window beside gridsleuth-cli on the same files with the same options.

The window's time is window_bench's own figure, from the press of "Start Finding" to "Done." (the
window is built and the file list filled before); the command-line time is the whole process, from
start to exit. Runs alternate between the programs so that a change in the machine's load hits all
alike. Prints medians, the ratio, and the window's memory and longest event-loop stall.

    bench/window/run.py [--corpus DIR] [--runs N] [--tasks rare,common,millions,accented,where,where-bare] [--build DIR]
                        [--peer DIR] [--again] [--gap SECONDS] [--actions] [--scroll PAGES]

DIR is the corpus written by bench/corpus (default bench/corpus-data); --build (default build/) must
hold both programs. --peer names a second build (say, of an older commit) whose window is timed in the
same rounds. --again also times the same search run a second time in the same window once the first
one's results are cleared (not the peer's). --gap (default 2 s) pauses before each run: a virtual
machine's host may take memory freed by a program back within a second, and a program started
sooner gets the freed memory cheaply, so that without the pause the order of the runs decides what
fresh memory costs each. --actions then times, on the millions task, what a user tries on five million rows:
scrolling to the end, resizing, ticking a row, removing the rows whose path holds a text found in
half of the paths, clearing the results and a new search, with the memory given back. --scroll then
times, on the millions task, the painting of PAGES pages of the results list scrolled from its middle,
with "Highlight matches" off and on (and the peer's, off), in interleaved rounds.
"""
import argparse
import itertools
import os
import resource
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

# name: (list, text, options, files taken from the list)
TASKS = {
    "rare": ("big.list", "Thornquist", ["--line-number", "--line", "--match-case"], None),
    "common": ("big.list", "Brightwater", ["--line-number", "--line", "--match-case"], None),
    "millions": ("big.list", ",", ["--line-number", "--line"], 1000),
    "accented": ("big.list", "Zürich", ["--line-number", "--line"], None),
    # A condition alone (no search text): the records it holds, with their first line's number.
    "where": ("big.list", None, ["--where", "amount>1000 AND city:Berlin", "--line-number", "--line"], None),
    # The same without line numbers and lines: the window's rows keep the records all the same.
    "where-bare": ("big.list", None, ["--where", "amount>1000 AND city:Berlin"], None),
}


def run_window(window, text, options, files, corpus, env, extra=()):
    out = subprocess.run([window, *text_options(text), *options, "--files-from", files, *extra], cwd=corpus,
                         env=env, check=True, capture_output=True, text=True).stdout
    return dict(line.split(" ", 1) for line in out.strip().splitlines())


def text_options(text):
    """The search text's option, none for a task with a condition alone."""
    return [] if text is None else ["--text", text]


def half_text(paths):
    """The text (a piece of a file name) held by the number of paths nearest to half of them."""
    names = [os.path.basename(p).lower() for p in paths]
    pieces = {n[i:i + k] for n in names for k in range(1, 9) for i in range(len(n) - k + 1)}
    return min(sorted(pieces), key=lambda t: abs(sum(t in n for n in names) - len(names) / 2))


def rows_mb(report):
    """The rows' text plus 24 bytes a row, in MB."""
    return float(report["rows_text_mb"]) + 24 * int(report["rows"]) / 1048576


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--corpus", default=os.path.join(ROOT, "bench/corpus-data"))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--tasks", default="rare,common,millions")
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--peer", help="a second build whose window is timed in the same rounds")
    parser.add_argument("--again", action="store_true",
                        help="also time the same search again in the same window once the results are cleared")
    parser.add_argument("--gap", type=float, default=2.0, metavar="SECONDS",
                        help="pause before each run, so that every run meets fresh memory alike")
    parser.add_argument("--actions", action="store_true")
    parser.add_argument("--scroll", type=int, default=0, metavar="PAGES",
                        help="on the millions task, time painting PAGES pages while scrolling, matches drawn"
                             " highlighted and not (and the peer's, unhighlighted), in interleaved rounds")
    args = parser.parse_args()
    args.build = os.path.abspath(args.build)
    cli = os.path.join(args.build, "src/cli/gridsleuth-cli")
    windows = {"window": os.path.join(args.build, "bench/window/window_bench")}
    if args.peer:
        windows["peer"] = os.path.join(os.path.abspath(args.peer), "bench/window/window_bench")
    for tool in (cli, *windows.values()):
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
        with open(files) as source:
            lines = source.readlines()[:limit] if limit else source.readlines()
        if limit:
            files = os.path.join(work, f"{name}.list")
            with open(files, "w") as target:
                target.writelines(lines)
        cli_times = []
        cli_cpu = []
        reports = {label: [] for label in windows}
        order = ["cli", *windows]
        for run in range(args.runs + 1):  # the first round warms the page cache and is not counted
            for tool in order[run % len(order):] + order[:run % len(order)]:
                time.sleep(args.gap)
                if tool == "cli":
                    started = time.perf_counter()
                    used = resource.getrusage(resource.RUSAGE_CHILDREN)
                    subprocess.run([cli, *text_options(text), *options, "--files-from", files, "--output", "/dev/null"],
                                   cwd=args.corpus, env=env, check=False)
                    if run > 0:
                        cli_times.append(time.perf_counter() - started)
                        after = resource.getrusage(resource.RUSAGE_CHILDREN)
                        cli_cpu.append(after.ru_utime + after.ru_stime - used.ru_utime - used.ru_stime)
                else:
                    extra = ["--again"] if args.again and tool == "window" else []
                    report = run_window(windows[tool], text, options, files, args.corpus, env, extra)
                    if run > 0:
                        reports[tool].append(report)
        cli_median = statistics.median(cli_times)
        last = reports["window"][-1]
        shown = "" if text is None else f"\"{text}\" "
        print(f"{name}: {shown}{' '.join(options)}, {last['files']} files, {last['rows']} rows")
        cpu_median = statistics.median(cli_cpu)
        print(f"  cli median {cli_median:.3f} s  {[round(t, 3) for t in cli_times]}; processor {cpu_median:.3f} s")
        for label, runs in reports.items():
            times = [float(r["seconds"]) for r in runs]
            window = statistics.median(times)
            r = runs[-1]
            stall = max(int(r["longest_stall_ms"]) for r in runs)
            after = max(int(r.get("longest_stall_after_ms", 0)) for r in runs)
            grown = statistics.median(float(r.get("rss_done_mb", r["peak_rss_mb"])) - float(r["rss_before_mb"])
                                      for r in runs)
            print(f"  {label}: median {window:.3f} s, window/cli {window / cli_median:.2f}"
                  f"  {[round(t, 3) for t in times]}")
            if "cpu_seconds" in r:
                cpu = statistics.median(float(r["cpu_seconds"]) for r in runs)
                print(f"    processor time (every thread) {cpu:.3f} s, window/cli {cpu / cpu_median:.2f}"
                      f"  {[round(float(r['cpu_seconds']), 3) for r in runs]}")
            settled = statistics.median(float(r.get("rss_settled_mb", r["peak_rss_mb"])) - float(r["rss_before_mb"])
                                        for r in runs)
            step = max(int(r.get("longest_model_step_ms", 0)) for r in runs)
            print(f"    longest stall {stall} ms during, {after} ms in the 300 ms after (longest step of the"
                  f" window's own work on rows {step} ms); RSS before {r['rss_before_mb']}"
                  f" MB, at the end +{grown:.1f} MB, peak {r['peak_rss_mb']} MB; rows' text {r['rows_text_mb']} MB,"
                  f" row store {r['store_mb']} MB ({float(r['store_mb']) / max(rows_mb(r), 1e-9):.2f}x text + 24 B"
                  f" a row; RSS growth {grown / max(rows_mb(r), 1e-9):.2f}x)")
            if "rss_settled_mb" in r:
                ready = statistics.median(int(r["blocks_ready"]) for r in runs)
                fresh = statistics.median(int(r["blocks_fresh"]) for r in runs)
                print(f"    300 ms after \"Done.\", with what the search freed given back: +{settled:.1f} MB"
                      f" ({settled / max(rows_mb(r), 1e-9):.2f}x); row store blocks in memory ahead of need"
                      f" {ready:.0f}, brought in by the search thread {fresh:.0f}")
            if "again_seconds" in r:
                again = [float(r["again_seconds"]) for r in runs]
                again_cpu = statistics.median(float(r["again_cpu_seconds"]) for r in runs)
                print(f"    the same search again after clearing: median {statistics.median(again):.3f} s, window/cli"
                      f" {statistics.median(again) / cli_median:.2f}, processor {again_cpu:.3f} s"
                      f" ({again_cpu / cpu_median:.2f}), longest stall"
                      f" {max(int(r['again_longest_stall_ms']) for r in runs)} ms, bringing in fresh memory"
                      f" {statistics.median(float(r['again_bring_in_seconds']) for r in runs):.3f} s"
                      f"  {[round(t, 3) for t in again]}")
            if "bring_in_seconds" in r:
                # On a virtual machine whose host takes freed memory back, fresh pages cost from a few
                # milliseconds a gigabyte to seconds, and the window's time follows.
                waited = [float(r["bring_in_seconds"]) for r in runs]
                print(f"    the block store's thread bringing in fresh memory: median {statistics.median(waited):.3f} s"
                      f"  {[round(t, 3) for t in waited]}")

        if args.scroll and name == "millions":
            variants = [("window", "plain", []), ("window", "highlighted", ["--highlight"])]
            if args.peer:
                variants.append(("peer", "plain", []))
            pages = {variant[:2]: [] for variant in variants}
            for run in range(args.runs):
                for tool, label, extra in variants[run % len(variants):] + variants[:run % len(variants)]:
                    time.sleep(args.gap)
                    pages[(tool, label)].append(run_window(windows[tool], text, options, files, args.corpus, env,
                                                           ["--scroll", str(args.scroll), *extra]))
            r = pages[("window", "plain")][-1]
            print(f"  scrolling {args.scroll} pages of {r['scroll_rows_a_page']} rows from the middle of {r['rows']}"
                  f" rows, paint time a page (median of the runs' medians; longest page in brackets):")
            base = statistics.median(float(r["scroll_page_median_ms"]) for r in pages[("window", "plain")])
            for (tool, label), runs in pages.items():
                med = statistics.median(float(r["scroll_page_median_ms"]) for r in runs)
                worst = max(float(r["scroll_page_max_ms"]) for r in runs)
                print(f"    {tool} {label}: {med:.2f} ms ({worst:.1f}), {med / base:.2f}x the plain window"
                      f"  {[round(float(r['scroll_page_median_ms']), 2) for r in runs]}")

        if args.actions and name == "millions":
            # As many files, half of them from the list's second thousand, so that a piece of their
            # names ("orders-1" in the generated corpus) is held by half of the paths.
            with open(os.path.join(args.corpus, list_name)) as source:
                every = source.readlines()
            mixed = every[:limit // 2] + every[limit:limit + limit // 2]
            action_files = os.path.join(work, f"{name}-actions.list")
            with open(action_files, "w") as target:
                target.writelines(mixed)
            text_half = half_text([line.strip() for line in mixed])
            # Every build in the same interleaved rounds, so that the machine's load falls on all alike.
            labels = list(windows)
            action_runs = {label: [] for label in labels}
            for run in range(args.runs):
                for label in labels[run % len(labels):] + labels[:run % len(labels)]:
                    time.sleep(args.gap)
                    action_runs[label].append(run_window(windows[label], text, options, action_files, args.corpus,
                                                         env, ["--actions", text_half]))
            for label in labels:
                runs = action_runs[label]
                med = lambda key: statistics.median(float(r[key]) for r in runs)
                worst = lambda key: max(float(r[key]) for r in runs)
                r = runs[-1]
                print(f"  {label}: actions at {r['rows']} rows of {len(mixed)} files, after a search of"
                      f" {med('seconds'):.3f} s (medians of {args.runs}, worst in brackets):")
                for key, what in (("scroll_end_ms", "scroll to the end"), ("resize_ms", "resize the window"),
                                  ("tick_ms", "tick a row"), ("remove_ms", f"remove rows containing \"{text_half}\""),
                                  ("clear_ms", "clear the results")):
                    print(f"    {what}: {med(key):.0f} ms ({worst(key):.0f})")
                if "given_back_ms" in r:
                    print(f"    memory given back off the window's thread {med('given_back_ms'):.0f} ms"
                          f" ({worst('given_back_ms'):.0f}) after the clearing returned")
                print(f"    removed {r['removed_rows']} of {r['rows']} rows")
                print(f"    RSS before the first search {med('rss_before_mb'):.1f} MB, at its end {med('rss_done_mb'):.1f}"
                      f" MB, after clearing {med('rss_cleared_mb'):.1f} MB, after a new search ({r['new_search_rows']}"
                      f" rows, {med('new_search_seconds'):.3f} s, longest stall {worst('new_search_stall_ms'):.0f} ms)"
                      f" {med('rss_new_search_mb'):.1f} MB: {med('rss_new_search_mb') / med('rss_before_mb'):.2f}x"
                      f" {[float(r['rss_new_search_mb']) for r in runs]}")

if __name__ == "__main__":
    main()
