#!/usr/bin/env python3
"""Two builds of gridsleuth-cli side by side on the speed tasks of run.py: interleaved runs with 2
threads and with 1, the ratio after/before of each task with the spread of the per-round ratios,
and whether both printed byte-identical rows.

    bench/compare_builds.py --before COMMIT|OLD/gridsleuth-cli [--after COMMIT|build/src/cli/gridsleuth-cli]
                            [--corpus DIR] [--runs 7] [--tasks a,c,...]

A commit (anything git names: a hash, main, HEAD~3) is built beside the work tree: a detached
worktree and a build folder under --builds (gridsleuth-cli only, no window, no tests), kept for the
next run. See bench/README.md for the rule that goes with it.
"""
import argparse
import filecmp
import json
import os
import shutil
import statistics
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import run  # noqa: E402  (the benchmark's own tasks and timing)

# A slowdown beyond this needs a reason written in bench/README.md.
TOLERANCE = 1.03


def git(*args, cwd=run.ROOT):
    return subprocess.run(["git", *args], cwd=cwd, check=True, capture_output=True, text=True).stdout.strip()


def build_commit(rev, builds):
    """gridsleuth-cli of a commit, built in its own worktree under builds (reused when already built)."""
    sha = git("rev-parse", "--verify", f"{rev}^{{commit}}")
    home = builds / sha[:12]
    source, build = home / "src", home / "build"
    cli = build / "src" / "cli" / "gridsleuth-cli"
    if cli.exists():
        return cli, sha
    home.mkdir(parents=True, exist_ok=True)
    if not (source / ".git").exists():
        shutil.rmtree(source, ignore_errors=True)
        git("worktree", "prune")
        git("worktree", "add", "--detach", str(source), sha)
    configure = ["cmake", "-S", str(source), "-B", str(build), "-G", "Ninja", "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
                 "-DGS_BUILD_GUI=OFF", "-DGS_BUILD_TESTS=OFF"]
    if shutil.which("ccache"):
        configure.append("-DCMAKE_CXX_COMPILER_LAUNCHER=ccache")
    print(f"building {rev} ({sha[:12]}) in {build}...", flush=True)
    subprocess.run(configure, check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", str(build), "--target", "gridsleuth-cli"], check=True, stdout=subprocess.DEVNULL)
    return cli, sha


def resolve(what, builds):
    """A build given as a path to gridsleuth-cli, or as a commit to build."""
    path = Path(what)
    if path.is_file() and os.access(path, os.X_OK):
        return path.resolve(), str(path)
    cli, sha = build_commit(what, builds)
    return cli, f"{what} ({sha[:12]})"


def pair_ratios(after, before, values):
    """Ratios after/before of the runs of each round (both ran in it), sorted."""
    a, b = values(after), values(before)
    return sorted(x / y for x, y in zip(a, b) if y > 0)


def spread(ratios):
    if not ratios:
        return "–"
    return f"{statistics.median(ratios):.3f} ({ratios[0]:.2f}–{ratios[-1]:.2f})"


def load_average():
    return " ".join(f"{x:.1f}" for x in os.getloadavg())


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--before", required=True, help="a commit to build, or a gridsleuth-cli")
    parser.add_argument("--after", default=str(run.ROOT / "build/src/cli/gridsleuth-cli"),
                        help="a commit to build, or a gridsleuth-cli (default: build/ of this work tree)")
    parser.add_argument("--corpus", type=Path, default=run.BENCH / "corpus-data")
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--timeout", type=float, default=60)
    parser.add_argument("--tasks", help="comma-separated keys of run.py's speed tasks (default: every one)")
    parser.add_argument("--builds", type=Path, default=Path("/tmp/gs-builds"),
                        help="where commits are checked out and built")
    parser.add_argument("--out", type=Path, default=Path("/tmp/gs-compare"))
    args = parser.parse_args()
    corpus = args.corpus.resolve()
    if not (corpus / "corpus.json").exists():
        run.fail(f"no corpus in {corpus}; write it with build/bench/corpus/gs-corpus")
    manifest = json.loads((corpus / "corpus.json").read_text())
    before, before_name = resolve(args.before, args.builds)
    after, after_name = resolve(args.after, args.builds)
    args.out.mkdir(parents=True, exist_ok=True)
    tasks = run.speed_tasks(manifest)
    selected = set(args.tasks.split(",")) if args.tasks else {task[0] for task in tasks}
    run.write_terms_with_cyrillic(corpus, manifest)
    if "ab" in selected:
        run.write_ab_files(corpus)
    for name in ("big", "small"):
        run.warm(corpus, run.read_list(corpus, manifest["corpora"][name]["list"]))
    header = (f"before: {before_name}; after: {after_name}; {args.runs} interleaved rounds, medians; "
              f"ratios after/before as the median of each round's ratio (lowest–highest); load average at the start "
              f"{load_average()}")
    print(header, flush=True)
    lines = ["| task | what | before s | after s | after/before | before -j1 s | after -j1 s | after/before -j1 "
             "| CPU after/before -j1 | rows | same rows |",
             "|---|---|---|---|---|---|---|---|---|---|---|"]
    slower = []
    for key, what, corpus_name, gs_opts, *_ in tasks:
        if key not in selected:
            continue
        listing = str(corpus / run.list_of(manifest, corpus_name))
        tools = []
        for label, cli in (("before", before), ("after", after)):
            for threads, suffix in ((2, ""), (1, "-j1")):
                out = args.out / f"{key}.{label}{suffix}.out"
                argv = [str(cli), *gs_opts, "--files-from", listing, "--threads", str(threads), "--output", str(out)]
                tools.append(run.Tool(f"{label}{suffix}", argv, out, stdout_to_out=False))
        run.measure(tools, corpus, args.runs, args.timeout)
        by = {t.name: t for t in tools}
        errors = [f"{t.name}: {t.error or 'timed out'}" for t in tools if t.error or t.timed_out]
        same = not errors and all(filecmp.cmp(by["before"].out, by[n].out, shallow=False)
                                  for n in ("before-j1", "after", "after-j1"))
        wall2 = pair_ratios(by["after"], by["before"], lambda t: t.times)
        wall1 = pair_ratios(by["after-j1"], by["before-j1"], lambda t: t.times)
        cpu1 = pair_ratios(by["after-j1"], by["before-j1"], lambda t: t.cpu)
        over = [name for name, r in (("2 threads", wall2), ("1 thread", wall1), ("CPU", cpu1))
                if r and statistics.median(r) > TOLERANCE]
        if over:
            slower.append(f"{key} ({', '.join(over)})")
        lines.append(f"| {key} | {what} | {run.fmt_time(by['before'], args.timeout)} | "
                     f"{run.fmt_time(by['after'], args.timeout)} | {spread(wall2)} | "
                     f"{run.fmt_time(by['before-j1'], args.timeout)} | {run.fmt_time(by['after-j1'], args.timeout)} | "
                     f"{spread(wall1)} | {spread(cpu1)} | {run.rows_text(by['after'])} | "
                     f"{'yes' if same else 'NO ' + '; '.join(errors)} |")
        print(lines[-1], flush=True)
    footer = f"load average at the end {load_average()}"
    if slower:
        footer += (f"; slower by more than {round((TOLERANCE - 1) * 100)} % (median of the per-round ratios): "
                   f"{', '.join(slower)}: a reason goes into bench/README.md")
    text = "\n".join([header, "", *lines, "", footer])
    (args.out / "compare.md").write_text(text + "\n")
    print()
    print(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
