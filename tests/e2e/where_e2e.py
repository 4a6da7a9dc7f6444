#!/usr/bin/python3
"""Conditions on named columns through gridsleuth-cli: the records written as CSV and JSON Lines
read back with Python's own csv and json modules, invalid conditions refused before any search,
and files without a named column named once after the run.
Usage: where_e2e.py CLI"""
import csv
import io
import json
import os
import tempfile

from e2e_checks import check, cli, finish, run

with tempfile.TemporaryDirectory() as tmp:
    def write(name, data):
        with open(os.path.join(tmp, name), "wb") as f:
            f.write(data)

    write("a.csv", b'id,city,amount,note\r\n'
                   b'1,Bern,1500.50,"two\r\nlines, ""quoted"""\r\n'
                   b'2,Basel,99,plain\r\n'
                   b'3,bern,2000,\xc3\xa9t\xc3\xa9\r\n')
    write("b.csv", b'id,city,amount,note\n4,Bern,1001,x\n')
    write("c.csv", b'id;City;Amount;When\n5;Bern;1000,5;2024-01-02\n6;Genf;5;2023-12-31\n')
    write("nocity.csv", b'id,town\n7,Bern\n')

    # CSV: the header shared by a.csv and b.csv, records with quotes and line breaks intact.
    r = run("--where", "amount>1000 AND city:BERN", "--format", "csv", "a.csv", "b.csv", cwd=tmp)
    check("csv exit status", r.returncode, 0)
    # Each row ends in CR LF; the quoted line break of a field is the field's own.
    check("csv ends rows with CR LF", r.stdout.count(b"\r\n"), 4)
    rows = list(csv.reader(io.StringIO(r.stdout.decode("utf-8"), newline="")))
    check("csv rows", rows, [
        ["path", "line", "id", "city", "amount", "note"],
        ["a.csv", "2", "1", "Bern", "1500.50", 'two\nlines, "quoted"'],
        ["a.csv", "5", "3", "bern", "2000", "été"],
        ["b.csv", "2", "4", "Bern", "1001", "x"],
    ])

    # Headers that differ: Field 1..n. Decimal commas and dates with ;. b.csv lacks When: no rows.
    r = run("--where", "amount>=1000 OR when<2024-01-01", "--format", "csv", "b.csv", "c.csv", cwd=tmp)
    rows = list(csv.reader(io.StringIO(r.stdout.decode("utf-8"), newline="")))
    check("csv with different headers", rows, [
        ["path", "line", "Field 1", "Field 2", "Field 3", "Field 4"],
        ["c.csv", "2", "5", "Bern", "1000,5", "2024-01-02"],
        ["c.csv", "3", "6", "Genf", "5", "2023-12-31"],
    ])
    check("b.csv has no column When, named once", r.stderr.decode().count("b.csv"), 1)

    # JSON Lines, with terms and the term of each row.
    r = run("--where", "id>0", "--term", "lines", "--term", "été", "--with-term", "--format", "jsonl", "a.csv",
            cwd=tmp)
    objects = [json.loads(line) for line in r.stdout.decode("utf-8").splitlines()]
    check("jsonl objects", objects, [
        {"path": "a.csv", "line": 2, "term": "lines", "text": '1,Bern,1500.50,"two\r\nlines, ""quoted"""',
         "fields": {"id": "1", "city": "Bern", "amount": "1500.50", "note": 'two\nlines, "quoted"'}},
        {"path": "a.csv", "line": 5, "term": "été", "text": "3,bern,2000,été",
         "fields": {"id": "3", "city": "bern", "amount": "2000", "note": "été"}},
    ])

    # The aligned table: a record's quoted line break is a mark, so each row keeps to its line.
    r = run("--where", "amount>1000 AND city:BERN", "--line", "--format", "text", "a.csv", cwd=tmp)
    check("aligned table of records", r.stdout.decode("utf-8").split("\r\n"), [
        "Results\tLine contents" + " " * 25 + "\t",
        'a.csv  \t1,Bern,1500.50,"two\u21b5lines, ""quoted"""\t',
        "a.csv  \t3,bern,2000,été" + " " * 23 + "\t",
        "",
    ])

    # A condition alone, plain output: a row per record; a file without the column is named once.
    r = run("--where", "city:bern", "--line-number", "a.csv", "nocity.csv", "b.csv", "nocity.csv", cwd=tmp)
    check("condition alone", r.stdout.decode(), "a.csv:2\na.csv:5\nb.csv:2\n")
    check("missing column notice", r.stderr.decode(),
          'gridsleuth-cli: No column "city" in 1 file (no rows from it):\nnocity.csv\n')

    # An invalid condition: a message pointing at the token, nothing searched, exit status 2.
    r = run("--where", "city:Bern AND amount>lots", "--format", "csv", "a.csv", cwd=tmp)
    check("invalid condition exit status", r.returncode, 2)
    check("invalid condition writes no rows", r.stdout, b"")
    check("invalid condition message", r.stderr.decode(),
          "gridsleuth-cli: --where: Invalid condition at character 22: \">\" compares with a number (such as 1000 "
          "or -2.5) or a date (YYYY-MM-DD, optionally with HH:MM or HH:MM:SS), not \"lots\"\n"
          "  city:Bern AND amount>lots\n"
          "                       ^^^^\n")

    # No row: exit status 1, and the CSV header alone.
    r = run("--where", "amount>99999", "--format", "csv", "a.csv", cwd=tmp)
    check("no rows exit status", r.returncode, 1)
    check("no rows, header only", r.stdout, b"path,line,id,city,amount,note\r\n")

finish()
