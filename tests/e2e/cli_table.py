#!/usr/bin/env python3
"""gridsleuth-cli as grep and ripgrep users call it: a table of invocations, each with the exact
standard output, standard error and exit status it must give, then the same searches beside GNU grep
where grep has the option, compared row for row.

Usage: cli_table.py CLI
"""

import os
import pty
import re
import shutil
import subprocess
import sys
import tempfile

CLI = os.path.abspath(sys.argv[1])
TRY = "Try 'gridsleuth-cli --help' for more information.\n"

FILES = {
    "cities.csv": b"id,city\n1,Bern\n2,Basel\n3,bern and BERN\n4,Z\xc3\xbcrich\n",
    "notes.txt": b"nothing here\nBern again\n",
    "empty.csv": b"id,city\n",
    "dash.txt": b"a -x b\n-x\n",
}

# Colours as ripgrep gives them by default.
PATH, NUMBER, MATCH, RESET = "\x1b[35m", "\x1b[32m", "\x1b[1;31m", "\x1b[0m"

TTY = object()  # standard input (or output) is a terminal


def run(args, stdin=None, stdout_tty=False, env=None, cwd=None):
    """Runs the CLI; gives (status, stdout bytes, stderr text). stdin: None (an empty file), bytes
    (through a pipe), TTY, or (file, offset): a file of cwd, read up to offset by an earlier command."""
    full_env = dict(os.environ)
    full_env.pop("NO_COLOR", None)
    full_env["TERM"] = "xterm"
    full_env.update(env or {})
    masters = []
    stdin_arg = subprocess.DEVNULL
    if stdin is TTY:
        master, slave = pty.openpty()
        masters.append(master)
        stdin_arg = slave
    elif isinstance(stdin, tuple):
        stdin_arg = os.open(os.path.join(cwd, stdin[0]), os.O_RDONLY)
        os.lseek(stdin_arg, stdin[1], os.SEEK_SET)
    elif stdin is not None:
        stdin_arg = subprocess.PIPE
    stdout_arg = subprocess.PIPE
    if stdout_tty:
        out_master, out_slave = pty.openpty()
        stdout_arg = out_slave
    proc = subprocess.Popen([CLI] + args, cwd=cwd, env=full_env, stdin=stdin_arg, stdout=stdout_arg,
                            stderr=subprocess.PIPE)
    if stdin is TTY:
        os.close(slave)
    elif isinstance(stdin, tuple):
        os.close(stdin_arg)
    if stdout_tty:
        os.close(out_slave)
        out, err = b"", proc.communicate()[1]
        while True:
            try:
                chunk = os.read(out_master, 65536)
            except OSError:
                break
            if not chunk:
                break
            out += chunk
        os.close(out_master)
        out = out.replace(b"\r\n", b"\n")
    else:
        out, err = proc.communicate(stdin if isinstance(stdin, bytes) else None)
    for master in masters:
        os.close(master)
    return proc.returncode, out, err.decode("utf-8", "replace")


# (name, arguments, options, expected stdout, expected stderr (a string, or a compiled pattern),
# expected status). Options: stdin, stdout_tty, env.
TABLE = [
    # The grep form: the first operand is the text; rows are path:N:line.
    ("grep form, ignoring case", ["bern", "cities.csv", "notes.txt"], {},
     "cities.csv:2:1,Bern\ncities.csv:4:3,bern and BERN\nnotes.txt:2:Bern again\n", "", 0),
    ("grep form, -s matches case", ["-s", "Bern", "cities.csv"], {}, "cities.csv:2:1,Bern\n", "", 0),
    ("grep form, -i after -s ignores case again", ["-s", "-i", "BERN", "cities.csv"], {},
     "cities.csv:2:1,Bern\ncities.csv:4:3,bern and BERN\n", "", 0),
    ("grep form, --line alone: lines without numbers", ["--line", "-s", "Bern", "cities.csv"], {},
     "cities.csv:1,Bern\n", "", 0),
    ("grep form, -n changes nothing", ["-n", "-s", "Bern", "cities.csv"], {}, "cities.csv:2:1,Bern\n", "", 0),
    ("grep form, text after its files", ["cities.csv", "-s", "--", "Bern"], {}, "", "gridsleuth-cli: Bern: File not found\n", 2),
    ("a text that looks like an option, after --", ["--", "-x", "dash.txt"], {}, "dash.txt:1:a -x b\ndash.txt:2:-x\n", "", 0),
    ("nothing found", ["nowhere", "cities.csv"], {}, "", "", 1),
    ("the long form keeps its rows", ["--text", "bern", "cities.csv", "notes.txt"], {}, "cities.csv\nnotes.txt\n", "", 0),
    ("the long form, --opt=value", ["--text=bern", "--line-number", "cities.csv"], {}, "cities.csv:2\ncities.csv:4\n", "", 0),
    ("the long form, terms and --with-term", ["--term", "basel", "--term=bern", "--with-term", "cities.csv"], {},
     "cities.csv:bern\ncities.csv:basel\ncities.csv:bern\n", "", 0),
    # Short options alone and bundled, values attached or apart.
    ("bundled short options", ["-nsj1", "Bern", "cities.csv"], {}, "cities.csv:2:1,Bern\n", "", 0),
    ("-j with its value apart", ["-j", "2", "-s", "Bern", "cities.csv"], {}, "cities.csv:2:1,Bern\n", "", 0),
    ("--threads=N", ["--threads=1", "-s", "Bern", "cities.csv"], {}, "cities.csv:2:1,Bern\n", "", 0),
    ("-l: files with a match", ["-l", "bern", "cities.csv", "empty.csv", "notes.txt"], {}, "cities.csv\nnotes.txt\n", "", 0),
    ("-l with terms: each file once", ["-l", "--term", "bern", "--term", "basel", "cities.csv"], {}, "cities.csv\n", "", 0),
    ("-c: matching lines per file with a match", ["-c", "bern", "cities.csv", "empty.csv", "notes.txt"], {},
     "cities.csv:2\nnotes.txt:1\n", "", 0),
    ("-c with terms counts lines, not terms", ["-c", "--term", "bern", "--term", "and", "cities.csv"], {}, "cities.csv:2\n", "", 0),
    ("-l wins over -c", ["-c", "-l", "bern", "cities.csv"], {}, "cities.csv\n", "", 0),
    ("-q: nothing printed", ["-q", "bern", "cities.csv"], {}, "", "", 0),
    ("-q without a match", ["-q", "nowhere", "cities.csv"], {}, "", "", 1),
    ("-q with a match after an error", ["-q", "bern", "missing.csv", "cities.csv"], {}, "",
     "gridsleuth-cli: missing.csv: File not found\n", 0),
    ("-0 after each path of a row", ["-0", "-s", "Bern", "cities.csv"], {}, "cities.csv\x002:1,Bern\n", "", 0),
    ("-0 with -l", ["-0", "-l", "bern", "cities.csv", "notes.txt"], {}, "cities.csv\x00notes.txt\x00", "", 0),
    ("-0 with -c", ["--null", "-c", "bern", "cities.csv"], {}, "cities.csv\x002\n", "", 0),
    ("-0 with a row of the path alone", ["-0", "--text", "bern", "cities.csv"], {}, "cities.csv\x00", "", 0),
    # Standard input.
    ("standard input when no file is named", ["bern"], {"stdin": b"x\nBern\n"}, "(standard input):2:Bern\n", "", 0),
    ("- among the files", ["-s", "Bern", "notes.txt", "-"], {"stdin": b"Bern\n"},
     "notes.txt:2:Bern again\n(standard input):1:Bern\n", "", 0),
    ("standard input with -c and --stats", ["-c", "--stats", "bern", "-"], {"stdin": b"bern\nBERN\nx\n"}, "(standard input):2\n",
     re.compile(r"gridsleuth-cli: 2 rows, 1 files searched, 1 files with a match, 12 bytes searched, "
                r"[0-9.]+ seconds\n"), 0),
    ("standard input a terminal: no files given", ["bern"], {"stdin": TTY}, "", "gridsleuth-cli: no files given\n" + TRY, 2),
    ("terms from standard input: no files given", ["--terms-from", "-"], {"stdin": b"bern\n"}, "",
     "gridsleuth-cli: no files given\n" + TRY, 2),
    ("standard input a file", ["-s", "Bern"], {"stdin": ("notes.txt", 0)}, "(standard input):2:Bern again\n", "", 0),
    ("standard input a file read in part before", ["-i", "bern"], {"stdin": ("cities.csv", 15)},
     "(standard input):2:3,bern and BERN\n", "", 0),
    ("files from standard input", ["-s", "--files-from", "-", "Bern"], {"stdin": b"cities.csv\n"}, "cities.csv:2:1,Bern\n", "", 0),
    # Colour.
    ("--color=always", ["--color=always", "-s", "Bern", "cities.csv"], {},
     f"{PATH}cities.csv{RESET}:{NUMBER}2{RESET}:1,{MATCH}Bern{RESET}\n", "", 0),
    ("colour: every match of every term, non-ASCII ones in place",
     ["--color", "always", "--term", "BERN", "--term", "zürich", "--line", "cities.csv"], {},
     f"{PATH}cities.csv{RESET}:1,{MATCH}Bern{RESET}\n{PATH}cities.csv{RESET}:3,{MATCH}bern{RESET} and {MATCH}BERN{RESET}\n"
     f"{PATH}cities.csv{RESET}:4,{MATCH}Zürich{RESET}\n",
     "", 0),
    ("colour with -l", ["--color=always", "-l", "basel", "cities.csv"], {}, f"{PATH}cities.csv{RESET}\n", "", 0),
    ("--color=auto into a pipe", ["--color=auto", "basel", "cities.csv"], {}, "cities.csv:3:2,Basel\n", "", 0),
    ("auto on a terminal", ["basel", "cities.csv"], {"stdout_tty": True},
     f"{PATH}cities.csv{RESET}:{NUMBER}3{RESET}:2,{MATCH}Basel{RESET}\n", "", 0),
    ("NO_COLOR on a terminal", ["basel", "cities.csv"], {"stdout_tty": True, "env": {"NO_COLOR": "1"}},
     "cities.csv:3:2,Basel\n", "", 0),
    ("--color=never on a terminal", ["--color=never", "basel", "cities.csv"], {"stdout_tty": True},
     "cities.csv:3:2,Basel\n", "", 0),
    # --stats, and errors with grep's exit status.
    ("--stats", ["--stats", "bern", "cities.csv", "notes.txt", "empty.csv"], {},
     "cities.csv:2:1,Bern\ncities.csv:4:3,bern and BERN\nnotes.txt:2:Bern again\n",
     re.compile(r"gridsleuth-cli: 3 rows, 3 files searched, 2 files with a match, 81 bytes searched, [0-9.]+ seconds\n"),
     0),
    ("a missing file beside matches", ["basel", "missing.csv", "cities.csv"], {}, "cities.csv:3:2,Basel\n",
     "gridsleuth-cli: missing.csv: File not found\n", 2),
    ("a --column no file has", ["--column", "zip", "bern", "cities.csv"], {}, "",
     'gridsleuth-cli: No column "zip" in 1 file (no rows from it):\ncities.csv\n', 2),
    ("a --column some files lack", ["--column=city", "-s", "Bern", "cities.csv", "notes.txt"], {}, "cities.csv:2:1,Bern\n",
     'gridsleuth-cli: No column "city" in 1 file (no rows from it):\nnotes.txt\n', 0),
    # Bad usage: one line saying what, and where to look.
    ("unknown long option", ["--frobnicate", "bern", "cities.csv"], {}, "", "gridsleuth-cli: unknown option --frobnicate\n" + TRY, 2),
    ("unknown short option in a bundle", ["-nx", "bern", "cities.csv"], {}, "", "gridsleuth-cli: unknown option -x\n" + TRY, 2),
    ("unknown option with a value", ["--frob=1", "bern"], {}, "", "gridsleuth-cli: unknown option --frob\n" + TRY, 2),
    ("a value for an option without one", ["--line=yes", "bern", "cities.csv"], {}, "",
     "gridsleuth-cli: option --line takes no value\n" + TRY, 2),
    ("a missing value", ["bern", "cities.csv", "--text"], {}, "", "gridsleuth-cli: option --text needs a value\n" + TRY, 2),
    ("a missing short value", ["bern", "cities.csv", "-j"], {}, "", "gridsleuth-cli: option -j needs a number\n" + TRY, 2),
    ("a bad short value", ["-j0", "bern", "cities.csv"], {}, "",
     "gridsleuth-cli: option --threads takes a number from 1 to 64, not '0'\n" + TRY, 2),
    ("a bad colour", ["--color=sometimes", "bern", "cities.csv"], {}, "",
     "gridsleuth-cli: option --color takes never, auto or always, not 'sometimes'\n" + TRY, 2),
    ("no operand at all", [], {"stdin": TTY}, "", "gridsleuth-cli: no search text given\n" + TRY, 2),
    ("a blank search text", ["  ", "cities.csv"], {}, "", "gridsleuth-cli: no search text given\n" + TRY, 2),
    ("-c with a workbook", ["-c", "bern", "--xlsx", "out.xlsx", "cities.csv"], {}, "",
     "gridsleuth-cli: option -c cannot be combined with --format text or --xlsx\n" + TRY, 2),
    ("-0 with the aligned table", ["-0", "--format", "text", "bern", "cities.csv"], {}, "",
     "gridsleuth-cli: option -0 cannot be combined with --format text\n" + TRY, 2),
    ("--help and --version need no search", ["--version", "-nq"], {}, re.compile(r"gridsleuth-cli \S+\n"), "", 0),
]


# Searches that GNU grep can make too, on the same files: (name, our arguments, grep's arguments,
# standard input). Rows and exit status must be the same; for -c grep also names the files with no
# match ("x:0"), which ours leave out.
GREP_PAIRS = [
    ("-n", ["-s", "Bern", "cities.csv", "notes.txt"], ["-H", "-n", "Bern", "cities.csv", "notes.txt"], None),
    ("lines without numbers", ["--line", "-s", "Bern", "cities.csv", "notes.txt"], ["-H", "Bern", "cities.csv", "notes.txt"], None),
    ("-i", ["-i", "bern", "cities.csv", "notes.txt"], ["-H", "-n", "-i", "bern", "cities.csv", "notes.txt"], None),
    ("-l", ["-l", "-s", "Bern", "cities.csv", "empty.csv", "notes.txt"], ["-l", "Bern", "cities.csv", "empty.csv", "notes.txt"], None),
    ("-l -i", ["-l", "bern", "cities.csv", "empty.csv", "notes.txt"], ["-l", "-i", "bern", "cities.csv", "empty.csv", "notes.txt"], None),
    ("-c", ["-c", "-i", "bern", "cities.csv", "empty.csv", "notes.txt"], ["-c", "-i", "bern", "cities.csv", "empty.csv", "notes.txt"], None),
    ("-q", ["-q", "-s", "Bern", "cities.csv"], ["-q", "Bern", "cities.csv"], None),
    ("-q without a match", ["-q", "-s", "bern again", "cities.csv"], ["-q", "bern again", "cities.csv"], None),
    ("-q and a missing file", ["-q", "-s", "Bern", "missing.csv", "cities.csv"], ["-q", "Bern", "missing.csv", "cities.csv"], None),
    ("a missing file", ["-s", "Bern", "missing.csv", "cities.csv"], ["-H", "-n", "Bern", "missing.csv", "cities.csv"], None),
    ("nothing found", ["-s", "nowhere", "cities.csv"], ["-H", "-n", "nowhere", "cities.csv"], None),
    ("-0 -n", ["-0", "-s", "Bern", "cities.csv", "notes.txt"], ["-Z", "-H", "-n", "Bern", "cities.csv", "notes.txt"], None),
    ("-0 -l", ["-0", "-l", "bern", "cities.csv", "notes.txt"], ["-Z", "-l", "-i", "bern", "cities.csv", "notes.txt"], None),
    ("-0 -c", ["-0", "-c", "bern", "cities.csv", "notes.txt"], ["-Z", "-c", "-i", "bern", "cities.csv", "notes.txt"], None),
    ("standard input", ["-s", "Bern", "-"], ["-H", "-n", "Bern", "-"], b"x\nBern\nBern, Bern\n"),
    ("standard input among files", ["-i", "bern", "notes.txt", "-"], ["-H", "-n", "-i", "bern", "notes.txt", "-"], b"BERN\n"),
    ("--", ["-s", "--", "-x", "dash.txt"], ["-H", "-n", "--", "-x", "dash.txt"], None),
]


def grep_rows(args, stdin, cwd):
    proc = subprocess.run(["grep"] + args, cwd=cwd, input=stdin if stdin is not None else b"",
                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env={**os.environ, "LC_ALL": "C.UTF-8"})
    out = proc.stdout
    if "-c" in args:
        sep = b"\x00" if "-Z" in args else b":"
        out = b"".join(line + b"\n" for line in out.split(b"\n") if line and not line.endswith(sep + b"0"))
    return proc.returncode, out


def matches(expected, got):
    if isinstance(expected, re.Pattern):
        return expected.fullmatch(got) is not None
    return expected == got


def main():
    failures = 0
    with tempfile.TemporaryDirectory() as root:
        for name, data in FILES.items():
            with open(os.path.join(root, name), "wb") as f:
                f.write(data)
        for name, args, options, out, err, status in TABLE:
            got_status, got_out, got_err = run(args, cwd=root, **options)
            got_out = got_out.decode("utf-8", "replace")
            problems = []
            if got_status != status:
                problems.append(f"status {got_status}, expected {status}")
            if not matches(out, got_out):
                problems.append(f"standard output {got_out!r}, expected {out!r}")
            if not matches(err, got_err):
                problems.append(f"standard error {got_err!r}, expected {err!r}")
            if problems:
                failures += 1
                print(f"FAIL: {name}: " + "; ".join(problems))
            else:
                print(f"ok: {name}")
        if shutil.which("grep") is None:
            print("no grep: the comparisons with grep are skipped")
        else:
            for name, ours, theirs, stdin in GREP_PAIRS:
                got_status, got_out, _ = run(ours, stdin=stdin, cwd=root)
                grep_status, grep_out = grep_rows(theirs, stdin, root)
                if (got_status, got_out) != (grep_status, grep_out):
                    failures += 1
                    print(f"FAIL: as grep, {name}: ours {got_status} {got_out!r}, grep's {grep_status} {grep_out!r}")
                else:
                    print(f"ok: as grep, {name}")
    if failures:
        print(f"{failures} failed")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
