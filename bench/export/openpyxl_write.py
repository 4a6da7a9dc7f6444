"""The peer of the workbook export: openpyxl's write-only mode, every value a string cell."""
import sys

import openpyxl

rows_file, out = sys.argv[1], sys.argv[2]
wb = openpyxl.Workbook(write_only=True)
ws = wb.create_sheet()
ws.append(["Results", "Line number", "Line contents"])
with open(rows_file, encoding="utf-8", errors="replace", newline="\n") as f:
    for line in f:
        ws.append(line.rstrip("\n").split("\t", 2))
wb.save(out)
