"""What the Python end-to-end tests of gridsleuth-cli share: the program from the command line,
runs of it, and checks that are counted into the exit status."""
import os
import subprocess
import sys

cli = os.path.abspath(sys.argv[1])
failures = 0


def check(what, got, expected, quiet=False):
    global failures
    if got != expected:
        failures += 1
        print(f"FAIL: {what}:\n  got      {got!r}\n  expected {expected!r}")
    elif not quiet:
        print(f"ok: {what}")


def run(*args, cwd):
    return subprocess.run([cli, *args], cwd=cwd, capture_output=True)


def finish():
    print("FAILED" if failures else "all passed")
    sys.exit(1 if failures else 0)
