#!/usr/bin/env python3
"""Hostile inputs through the built gridsleuth-cli: each case gives the exit status, a text that
standard error must hold, and a bound on peak memory; some also check what was left on disk.

Usage: hostile_inputs.py CLI
"""

import os
import resource
import signal
import subprocess
import sys
import tempfile
import threading

CLI = os.path.abspath(sys.argv[1])
MB = 1024 * 1024


def run(args, cwd, stdin=None, stdout=subprocess.DEVNULL, pass_fds=(), sigpipe_ignored=False, address_space_mb=None):
    """Runs the CLI under GNU time; gives (status, stderr text, peak memory in MB). The CLI is not
    started from this process directly, whose own memory would count as the child's peak.
    address_space_mb limits the address space of the run, for running out of memory."""
    def limit():
        if address_space_mb:
            resource.setrlimit(resource.RLIMIT_AS, (address_space_mb * MB, address_space_mb * MB))

    with tempfile.NamedTemporaryFile() as peak:
        proc = subprocess.run(["/usr/bin/time", "-o", peak.name, "-f", "%M", CLI] + args, cwd=cwd,
                              stdin=stdin if stdin is not None else subprocess.DEVNULL, stdout=stdout,
                              stderr=subprocess.PIPE, pass_fds=pass_fds, restore_signals=not sigpipe_ignored,
                              preexec_fn=limit)
        kilobytes = open(peak.name).read().split()[-1]
    return proc.returncode, proc.stderr.decode("utf-8", "replace"), int(kilobytes) / 1024


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)
    return path


class Cases:
    def __init__(self, root):
        self.root = root
        self.failures = 0
        write(self.p("a.csv"), b"id,name\n1,Bern\n2,Basel\n")
        write(self.p("b.csv"), b"3,Bern\n")
        os.mkfifo(self.p("fifo"))
        os.symlink("loop2", self.p("loop1"))
        os.symlink("loop1", self.p("loop2"))

    def p(self, name):
        return os.path.join(self.root, name)

    def check(self, name, result, status, message, max_mb, extra=None):
        got_status, err, peak = result
        problems = []
        if got_status != status:
            problems.append(f"status {got_status}, expected {status}")
        if message not in err:
            problems.append(f"standard error lacks {message!r}")
        if peak > max_mb:
            problems.append(f"peak memory {peak:.0f} MB above {max_mb} MB")
        if extra:
            problem = extra()
            if problem:
                problems.append(problem)
        if problems:
            self.failures += 1
            print(f"FAIL: {name}: " + "; ".join(problems))
            print("--- stderr\n" + err[-2000:])
        else:
            print(f"ok: {name} (status {got_status}, {peak:.0f} MB)")

    # (name, arguments, status, message on standard error, memory bound in MB)
    TABLE = [
        ("missing file", ["--text", "x", "nothere.csv"], 2, "nothere.csv: File not found", 10),
        ("device file", ["--text", "x", "/dev/zero"], 2, "/dev/zero: Path/File access error", 10),
        ("named pipe without a writer", ["--text", "x", "fifo"], 2, "fifo: Path/File access error",
         10),
        ("link cycle", ["--text", "x", "loop1"], 2, "loop1: ", 10),
        ("missing list file", ["--text", "x", "--files-from", "nolist.txt"], 2, "nolist.txt: File not found", 10),
        ("folder as a list file", ["--text", "x", "--files-from", "."], 2, "Path/File access error", 10),
        ("missing term file", ["--terms-from", "noterms.txt", "a.csv"], 2, "noterms.txt: File not found", 10),
        ("empty list file", ["--text", "x", "--files-from", "/dev/null"], 2, "gridsleuth-cli: no files given", 10),
        ("spaces as search text", ["--text", "   ", "a.csv"], 2, "gridsleuth-cli: no search text given", 10),
        ("empty term", ["--term", "", "a.csv"], 2, "option --term needs a non-empty term", 10),
        ("threads out of range", ["--threads", "65", "--text", "x", "a.csv"], 2, "from 1 to 64", 10),
        ("threads not a number", ["--threads", "2x", "--text", "x", "a.csv"], 2, "from 1 to 64", 10),
        ("text and terms together", ["--text", "x", "--term", "y", "a.csv"], 2, "cannot be combined", 10),
        ("output is a folder", ["--text", "Bern", "--output", ".", "a.csv"], 2, ".: Is a directory", 10),
        ("full device", ["--text", "Bern", "--output", "/dev/full", "a.csv"], 2,
         "writing to /dev/full failed: No space left on device", 10),
    ]

    def table(self):
        for name, args, status, message, max_mb in self.TABLE:
            self.check(name, run(args, self.root), status, message, max_mb)

    def output_is_an_input(self):
        before = open(self.p("a.csv"), "rb").read()
        unchanged = lambda: None if open(self.p("a.csv"), "rb").read() == before else "a.csv was changed"
        self.check("output is an input", run(["--output", "a.csv", "--text", "Bern", "b.csv", "a.csv"], self.root),
                   2, "a.csv: input file is also the output", 10, unchanged)
        self.check("aligned table written over an input",
                   run(["--format", "text", "--output", "a.csv", "--text", "Bern", "a.csv"], self.root),
                   2, "a.csv: input file is also the output", 10, unchanged)
        os.link(self.p("a.csv"), self.p("hard.csv"))
        self.check("output is an input under another name",
                   run(["--output", "hard.csv", "--text", "Bern", "a.csv"], self.root),
                   2, "a.csv: input file is also the output", 10, unchanged)
        self.check("new output named among the inputs",
                   run(["--output", "new.csv", "--text", "Bern", "a.csv", "new.csv"], self.root),
                   2, "new.csv: input file is also the output", 10,
                   lambda: "new.csv was left behind" if os.path.exists(self.p("new.csv")) else None)
        with open(self.p("a.csv"), "ab") as out:
            self.check("standard output appends to an input",
                       run(["--text", "Bern", "a.csv"], self.root, stdout=out),
                       2, "a.csv: input file is also the output", 10, unchanged)

    def lists_from_pipes(self):
        names = b"a.csv\nb.csv\n"
        r, w = os.pipe()
        os.write(w, names)
        os.close(w)
        self.check("list of files on standard input", run(["--text", "Bern", "--files-from", "-"], self.root, stdin=r),
                   0, "", 10)
        os.close(r)
        r, w = os.pipe()
        os.write(w, names)
        os.close(w)
        self.check("list of files from a pipe (process substitution)",
                   run(["--text", "Bern", "--files-from", f"/dev/fd/{r}"], self.root, pass_fds=(r,)), 0, "", 10)
        os.close(r)
        r, w = os.pipe()
        os.write(w, b"basel\n\n   \n")
        os.close(w)
        out = self.p("terms.out")
        with open(out, "wb") as o:
            result = run(["--terms-from", "-", "--line", "a.csv", "b.csv"], self.root, stdin=r, stdout=o)
        os.close(r)
        self.check("terms on standard input", result, 0, "", 10,
                   lambda: None if open(out, "rb").read() == b"a.csv:2,Basel\n" else "wrong rows: %r"
                   % open(out, "rb").read())
        fifo = self.p("list.fifo")
        os.mkfifo(fifo)
        writer = threading.Thread(target=lambda: write(fifo, names))
        writer.start()
        self.check("list of files from a named pipe", run(["--text", "Bern", "--files-from", fifo], self.root),
                   0, "", 10)
        writer.join()

    def failed_writes(self):
        # More than the output buffer of rows, then a missing file: the write failure ends the run
        # and is what is reported.
        write(self.p("many.csv"), b"Bern,row\n" * 300000)
        result = run(["--text", "Bern", "--line", "--output", "/dev/full", "many.csv", "gone.csv"], self.root)
        self.check("full device before a missing file", result, 2,
                   "writing to /dev/full failed: No space left on device", 32,
                   lambda: "the missing file was reported" if "gone.csv" in result[1] else None)
        # A reader that stops after one line, with SIGPIPE ignored: the run ends at the first failed
        # write instead of searching every file.
        files = [write(self.p(f"h{i}.csv"), b"Bern,row\n" * 150000) for i in range(30)]
        proc = subprocess.Popen(["head", "-c", "10"], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL)
        result = run(["--progress", "--threads", "1", "--text", "Bern", "--line"] + files, self.root,
                     stdout=proc.stdin, sigpipe_ignored=True)
        proc.stdin.close()
        proc.wait()
        self.check("| head with SIGPIPE ignored", result, 2, "writing to standard output failed: Broken pipe", 32,
                   lambda: "searched on after the failed write" if "h29.csv" in result[1] else None)

    def large_inputs(self):
        # A line of 50 MB that matches, with a short line after it.
        with open(self.p("long.csv"), "wb") as f:
            for _ in range(50):
                f.write(b"x" * MB)
            f.write(b"Bern\nBern\n")
        self.check("50 MB line", run(["--text", "Bern", "--line-number", "long.csv"], self.root), 0, "", 24)
        # A line is held only when it is reported whole: one of 64 MB that cannot match is passed in
        # pieces, whatever the options and the encoding; one that matches at its end is read again
        # from its start and held once.
        with open(self.p("line64.csv"), "wb") as f:
            for _ in range(64):
                f.write("1,Zürich;".encode() * (MB // 10))
            f.write(b"Bern\n")
        with open(self.p("line64-utf16.csv"), "wb") as f:
            f.write(b"\xff\xfe")
            for _ in range(64):
                f.write("1,Zürich;".encode("utf-16-le") * (MB // 20))
            f.write("Bern\n".encode("utf-16-le"))
        for name, args in [
            ("64 MB line that cannot match, reported whole", ["--text", "Basel", "--line", "line64.csv"]),
            ("64 MB line, several terms ignoring case, reported whole",
             ["--term", "Basel", "--term", "ZÜRICH;2", "--line-number", "--line", "line64.csv"]),
            ("64 MB line of UTF-16 that cannot match, reported whole",
             ["--text", "basel", "--line", "line64-utf16.csv"]),
        ]:
            self.check(name, run(args, self.root), 1, "", 24)
        self.check("64 MB line matching at its end", run(["--text", "Bern", "--line-number", "line64.csv"], self.root),
                   0, "", 24)
        out = self.p("line64.out")
        with open(out, "wb") as o:
            result = run(["--text", "bern", "--line", "line64.csv"], self.root, stdout=o)
        self.check("64 MB line matching at its end, reported whole", result, 0, "", 64 * 5 // 4 + 24,
                   lambda: None if os.path.getsize(out) == os.path.getsize(self.p("line64.csv")) + len("line64.csv:")
                   else "the line was not reported whole")
        os.unlink(out)
        # Out of memory holding that line, on the calling thread and on a helper: a message and exit
        # status 2, never an abort. The address space holds the libraries mapped at the start too
        # (libarchive's libxml2 and ICU's data map about 40 MB that are never touched), so the limit
        # leaves room for them and for the threads' stacks, not for the 64 MB line.
        for threads in ("1", "3"):
            self.check(f"out of memory with {threads} thread(s)",
                       run(["-j", threads, "--line", "Bern", "a.csv", "line64.csv", "b.csv"], self.root,
                           address_space_mb=100), 2, "gridsleuth-cli: out of memory", 64)
        # A million list entries naming the same small file.
        write(self.p("million.txt"), b"b.csv\n" * 1000000)
        self.check("a million list entries", run(["--text", "nowhere", "--files-from", "million.txt"], self.root),
                   1, "", 128)
        # 100,000 terms.
        write(self.p("terms100k.txt"), b"".join(b"term%06d\n" % i for i in range(100000)))
        self.check("100,000 terms", run(["--terms-from", "terms100k.txt", "a.csv"], self.root), 1, "", 128)


def main():
    signal.signal(signal.SIGPIPE, signal.SIG_IGN)
    with tempfile.TemporaryDirectory() as root:
        cases = Cases(root)
        cases.table()
        cases.output_is_an_input()
        cases.lists_from_pipes()
        cases.failed_writes()
        cases.large_inputs()
    if cases.failures:
        print(f"{cases.failures} failed")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
