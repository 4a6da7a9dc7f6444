#!/usr/bin/python3
"""Compressed files and archives through gridsleuth-cli --archives: every format gives exactly the
rows of the uncompressed originals (names mapped), whatever the options; folder scans take them by
their plain names; a truncated stream, an encrypted member, a nested archive and a damaged archive
are named while the rest is searched.
Usage: archives_e2e.py CLI"""
import os
import re
import shutil
import subprocess
import tempfile

from e2e_checks import check, cli, finish, run

def sh(command, cwd):
    subprocess.run(command, cwd=cwd, shell=True, check=True)


# Originals: a header and quoted fields across lines (conditions), CR LF, Windows-1252, UTF-16 with
# a mark, a file of many blocks, and a line longer than the engine looks at whole.
filler = "".join(f"{i},row {i},Genf,{i % 97}\n" for i in range(30000))
ORIGINALS = {
    "cities.csv": b'id,city,amount,note\r\n1,Bern,1500,"two\r\nlines Bern"\r\n2,Basel,99,x\r\n3,bern,2000,BERN\r\n',
    "latin1.csv": b"id,city\n1,Z\xfcrich\n2,Bern\n",
    "utf16.csv": "\ufeffid,city\n1,Bern\n2,Zürich\n".encode("utf-16-le"),
    "many.csv": ("id,city,amount,note\n" + filler + "60001,Bern,5,late\n" + filler).encode(),
    "long.csv": b"id,city\n1," + b"x" * (5 << 20) + b"Bern\n2,Bern\n",
    "notes.txt": b"Bern in a text file\n",
    # Valid UTF-8 for many blocks, then a Windows-1252 byte: its encoding is known only at its end.
    "late1252.csv": ("id,city\n1,Bern Zürich\n" + filler + "2,Bern\n").encode() + b"3,Z\xfcrich\n",
}
ORDER = list(ORIGINALS)
STREAMS = {".gz": "gzip -c", ".bz2": "bzip2 -c", ".xz": "xz -c -T1", ".zst": "zstd -q -c"}
ARCHIVES = {
    "all.zip": "bsdtar --format zip -cf all.zip",
    "all.tar": "bsdtar --format ustar -cf all.tar",
    "all.tar.gz": "bsdtar -czf all.tar.gz",
    "all.tgz": "bsdtar -czf all.tgz",
    "all.tar.bz2": "bsdtar -cjf all.tar.bz2",
    "all.tar.xz": "bsdtar -cJf all.tar.xz",
    "all.tar.zst": "bsdtar --zstd -cf all.tar.zst",
    "all.7z": "bsdtar --format 7zip -cf all.7z",
}
SEARCHES = [
    ["-n", "Bern"],
    ["--text", "bern", "--line-number", "--line"],
    ["--term", "Bern", "--term", "Zürich", "--line-number", "--line", "--with-term"],
    ["--column", "city", "--text", "bern", "--line-number", "--line"],
    ["--where", "city:Bern", "--format", "csv"],
    ["--where", "amount>100", "--format", "jsonl"],
    ["-l", "bern"],
    ["-c", "bern"],
    ["-j1", "--text", "Bern", "--line"],
    ["--text", "Zürich", "--line-number"],
    ["-l", "Zürich"],
]

with tempfile.TemporaryDirectory() as tmp:
    orig = os.path.join(tmp, "orig")
    os.mkdir(orig)
    for name, data in ORIGINALS.items():
        with open(os.path.join(orig, name), "wb") as f:
            f.write(data)
    for suffix, command in STREAMS.items():
        for name in ORDER:
            sh(f"{command} {name} > {name}{suffix}", orig)
    for archive, command in ARCHIVES.items():
        sh(f"{command} {' '.join(ORDER)}", orig)

    plain = [f"orig/{n}" for n in ORDER]
    for args in SEARCHES:
        expected = run("--archives", *args, *plain, cwd=tmp)
        check(f"{args}: the originals give rows", expected.returncode, 0)
        for suffix in STREAMS:
            got = run("--archives", *args, *[p + suffix for p in plain], cwd=tmp)
            check(f"{args} {suffix}: rows", got.stdout.replace(suffix.encode(), b""), expected.stdout)
            check(f"{args} {suffix}: status", (got.returncode, got.stderr.replace(suffix.encode(), b"")),
                  (0, expected.stderr))
        for archive in ARCHIVES:
            got = run("--archives", *args, f"orig/{archive}", cwd=tmp)
            member = f"orig/{archive}!/".encode()
            check(f"{args} {archive}: rows", got.stdout.replace(member, b"orig/"), expected.stdout)
            check(f"{args} {archive}: status", (got.returncode, got.stderr.replace(member, b"orig/")),
                  (0, expected.stderr))

    # Past what is read ahead to learn the encoding, a stream is read again from its start.
    big = b"1,Z\xc3\xbcrich Bern\n" + filler.encode() * 32 + b"2,Z\xfcrich\n"
    with open(os.path.join(tmp, "big1252.csv"), "wb") as f:
        f.write(big)
    sh("gzip -k big1252.csv && bsdtar --format zip -cf big1252.zip big1252.csv", tmp)
    for args in (["--text", "Zürich", "--line-number", "--line"], ["-c", "Zürich"]):
        expected = run(*args, "big1252.csv", cwd=tmp)
        got = run("-z", *args, "big1252.csv.gz", cwd=tmp)
        check(f"{args}: a long stream read again", got.stdout.replace(b".gz", b""), expected.stdout)
        got = run("-z", *args, "big1252.zip", cwd=tmp)
        check(f"{args}: a long member read again", got.stdout.replace(b"big1252.zip!/", b""), expected.stdout)

    # --stats counts the text searched, not the compressed bytes.
    text_size = sum(len(ORIGINALS[n]) for n in ("cities.csv", "many.csv"))
    for names in (["orig/cities.csv.gz", "orig/many.csv.xz"], ["orig/cities.csv", "orig/many.csv"]):
        r = run("-z", "--stats", "-c", "Bern", *names, cwd=tmp)
        check(f"--stats over {names}: the bytes of the text",
              re.search(r", (\d+) bytes searched", r.stderr.decode()).group(1), str(text_size))

    # Without --archives a compressed file is searched as the bytes it is.
    r = run("-l", "Bern", "orig/cities.csv.gz", cwd=tmp)
    check("without --archives, compressed bytes hold no row", r.returncode, 1)

    # Folder scans: a compressed file counts by its name without the suffix, an archive is taken and
    # its members filtered by the extension (and by --glob, --extension).
    scan = os.path.join(tmp, "scan")
    os.makedirs(os.path.join(scan, "deeper"))
    for name in ("orig/cities.csv.gz", "orig/notes.txt.gz", "orig/all.zip"):
        shutil.copy(os.path.join(tmp, name), scan)
    shutil.copy(os.path.join(orig, "latin1.csv.xz"), os.path.join(scan, "deeper"))
    # (A folder's files come in the order the system lists them: compared sorted.)
    r = run("-z", "-l", "Bern", "scan", cwd=tmp)
    check("a folder scan takes compressed .csv files and the .csv members of archives",
          sorted(r.stdout.decode().splitlines()),
          ["scan/all.zip!/cities.csv", "scan/all.zip!/late1252.csv", "scan/all.zip!/latin1.csv",
           "scan/all.zip!/long.csv", "scan/all.zip!/many.csv", "scan/all.zip!/utf16.csv", "scan/cities.csv.gz",
           "scan/deeper/latin1.csv.xz"])
    check("the members of an archive keep their archive order",
          [p for p in r.stdout.decode().splitlines() if "!/" in p],
          ["scan/all.zip!/cities.csv", "scan/all.zip!/latin1.csv", "scan/all.zip!/utf16.csv",
           "scan/all.zip!/many.csv", "scan/all.zip!/long.csv", "scan/all.zip!/late1252.csv"])
    r = run("-z", "-l", "--extension", "txt", "Bern", "scan", cwd=tmp)
    check("--extension picks members and compressed files alike", sorted(r.stdout.decode().splitlines()),
          ["scan/all.zip!/notes.txt", "scan/notes.txt.gz"])
    r = run("-z", "-l", "--glob", "c*", "--glob", "!*.zip", "Bern", "scan", cwd=tmp)
    check("--glob matches names without the compression suffix, and excludes", r.stdout.decode().splitlines(),
          ["scan/cities.csv.gz"])
    r = run("-l", "Bern", "scan", cwd=tmp)
    check("without --archives a folder scan takes no compressed file", (r.returncode, r.stdout), (2, b""))

    # A truncated stream gives the rows before the cut and is named; the search goes on.
    with open(os.path.join(orig, "many.csv.gz"), "rb") as f:
        data = f.read()
    with open(os.path.join(tmp, "cut.csv.gz"), "wb") as f:
        f.write(data[: len(data) // 2])
    r = run("-z", "--line-number", "--text", "Genf", "cut.csv.gz", "orig/cities.csv.gz", cwd=tmp)
    rows = r.stdout.decode().splitlines()
    check("a truncated .gz gives its first rows", rows[:1], ["cut.csv.gz:2"])
    check("a truncated .gz gives no rows past the damage", len(rows) < 30000, True)
    check("a truncated .gz is named, exit 2", (r.returncode, r.stderr.decode()),
          (2, "gridsleuth-cli: cut.csv.gz: unexpected end of compressed data\n"))

    # An encrypted member is named; the others are searched.
    sh("zip -q -P secret enc.zip cities.csv && zip -q enc.zip latin1.csv", orig)
    r = run("-z", "-n", "Bern", "orig/enc.zip", cwd=tmp)
    check("an encrypted member is named, the others searched", (r.returncode, r.stdout, r.stderr.decode()),
          (2, b"orig/enc.zip!/latin1.csv:3:2,Bern\n",
           "gridsleuth-cli: orig/enc.zip!/cities.csv: encrypted, not searched\n"))

    # An archive inside an archive is not opened, and named.
    sh("bsdtar --format zip -cf outer.zip all.zip latin1.csv cities.csv.gz", orig)
    r = run("-z", "-n", "Bern", "orig/outer.zip", cwd=tmp)
    check("a nested archive is named, not opened", (r.returncode, r.stdout, r.stderr.decode()),
          (0, b"orig/outer.zip!/latin1.csv:3:2,Bern\n",
           "gridsleuth-cli: orig/outer.zip!/all.zip: archive inside an archive, not searched\n"
           "gridsleuth-cli: orig/outer.zip!/cities.csv.gz: archive inside an archive, not searched\n"))

    # A damaged tar: the members before the damage are searched, and the archive named.
    sh("bsdtar --format ustar -cf two.tar cities.csv many.csv latin1.csv", orig)
    with open(os.path.join(orig, "two.tar"), "rb") as f:
        data = f.read()
    with open(os.path.join(orig, "broken.tar"), "wb") as f:
        f.write(data[: len(data) // 2])
    r = run("-z", "-l", "Bern", "orig/broken.tar", "orig/latin1.csv", cwd=tmp)
    check("a damaged archive: members before the damage and the next file are searched",
          r.stdout.decode().splitlines(), ["orig/broken.tar!/cities.csv", "orig/latin1.csv"])
    check("a damaged archive is named, exit 2", r.returncode, 2)
    check("the damaged member's message names it",
          re.search(r"orig/broken.tar!/many.csv: ", r.stderr.decode()) is not None, True)

finish()
