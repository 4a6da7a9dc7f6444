#!/usr/bin/env python3
"""Writes a tree of small files for the folder-scan benchmark: 10 x 10 x 5 folders with 100 files
in each of the 500 deepest (50,000 files), named .csv, .CSV and .txt."""
import os
import sys

def main():
    root = sys.argv[1] if len(sys.argv) > 1 else "/tmp/gs-scan-tree"
    done = os.path.join(root, ".complete")
    if os.path.exists(done):
        return
    count = 0
    for a in range(10):
        for b in range(10):
            for c in range(5):
                folder = os.path.join(root, f"region{a}", f"year{2010 + b}", f"batch{c}")
                os.makedirs(folder, exist_ok=True)
                for i in range(100):
                    ext = ("csv", "csv", "csv", "csv", "csv", "csv", "CSV", "txt", "txt", "txt")[i % 10]
                    with open(os.path.join(folder, f"export_{a}{b}{c}_{i:03d}.{ext}"), "w") as out:
                        out.write("id,name\n1,x\n")
                    count += 1
    with open(done, "w") as out:
        out.write(f"{count}\n")

if __name__ == "__main__":
    main()
