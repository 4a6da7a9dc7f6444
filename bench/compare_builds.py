#!/usr/bin/env python3
"""Two builds of gridsleuth-cli side by side on the speed tasks of run.py: median wall seconds of
interleaved runs, with 2 threads and with 1, and whether both printed byte-identical rows.

    bench/compare_builds.py --before OLD/gridsleuth-cli --after build/src/cli/gridsleuth-cli [--runs 5]
"""
import argparse
import filecmp
import json
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import run  # noqa: E402  (the benchmark's own tasks and timing)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--before", type=Path, required=True)
    parser.add_argument("--after", type=Path, required=True)
    parser.add_argument("--corpus", type=Path, default=run.BENCH / "corpus-data")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--timeout", type=float, default=60)
    parser.add_argument("--tasks", default="a,b,c,d,e,f,di,ks,t10k")
    parser.add_argument("--out", type=Path, default=Path("/tmp/gs-compare"))
    args = parser.parse_args()
    corpus = args.corpus.resolve()
    manifest = json.loads((corpus / "corpus.json").read_text())
    args.out.mkdir(parents=True, exist_ok=True)
    for name in ("big", "small"):
        run.warm(corpus, run.read_list(corpus, manifest["corpora"][name]["list"]))
    selected = set(args.tasks.split(","))
    if "ab" in selected:
        run.write_ab_files(corpus)
    lines = ["| task | what | before | after | after/before | before -j1 | after -j1 | after/before -j1 | rows | same rows |",
             "|---|---|---|---|---|---|---|---|---|---|"]
    for key, what, corpus_name, gs_opts, *_ in run.speed_tasks(manifest):
        if key not in selected:
            continue
        listing = str(corpus / run.list_of(manifest, corpus_name))
        tools = []
        for label, cli in (("before", args.before.resolve()), ("after", args.after.resolve())):
            for threads, suffix in ((2, ""), (1, "-j1")):
                out = args.out / f"{key}.{label}{suffix}.out"
                argv = [str(cli), *gs_opts, "--files-from", listing, "--threads", str(threads), "--output", str(out)]
                tools.append(run.Tool(f"{label}{suffix}", argv, out, stdout_to_out=False))
        run.measure(tools, corpus, args.runs, args.timeout)
        by = {t.name: t for t in tools}
        same = all(filecmp.cmp(by["before"].out, by[n].out, shallow=False) for n in ("before-j1", "after", "after-j1"))
        errors = [f"{t.name}: {t.error}" for t in tools if t.error]
        lines.append(f"| {key} | {what} | {run.fmt_time(by['before'], args.timeout)} | "
                     f"{run.fmt_time(by['after'], args.timeout)} | {run.ratio(by['after'], by['before'])} | "
                     f"{run.fmt_time(by['before-j1'], args.timeout)} | {run.fmt_time(by['after-j1'], args.timeout)} | "
                     f"{run.ratio(by['after-j1'], by['before-j1'])} | {run.rows_text(by['after'])} | "
                     f"{'yes' if same and not errors else 'NO ' + '; '.join(errors)} |")
        print(lines[-1], flush=True)
    text = "\n".join(lines)
    (args.out / "compare.md").write_text(text + "\n")
    print()
    print(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
