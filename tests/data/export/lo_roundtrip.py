#!/usr/bin/python3
"""LibreOffice imports a UTF-8, comma-separated CSV file and exports it again as CSV; exits 0 when
both give the same records, else prints them and exits 1.

usage: lo_roundtrip.py WORKDIR FILE...
"""
import csv
import json
import os
import subprocess
import sys

work, paths = sys.argv[1], sys.argv[2:]
profile = "file://" + os.path.join(work, "profile")
out = os.path.join(work, "out")
os.makedirs(out, exist_ok=True)
# 44 = comma, 34 = double quote, 76 = UTF-8, from line 1; every column read as text (format 2),
# so that values are compared as written and never evaluated as formulas.
columns = "/".join("%d/2" % i for i in range(1, 41))
infilt = "CSV:44,34,76,1," + columns
outfilt = "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false"
res = subprocess.run(["soffice", "-env:UserInstallation=" + profile, "--headless", "--infilter=" + infilt,
                      "--convert-to", outfilt, "--outdir", out] + paths,
                     capture_output=True, text=True, timeout=400)
if res.returncode != 0:
    print("soffice failed:", res.returncode, res.stdout, res.stderr, file=sys.stderr)
    sys.exit(1)


def records(p):
    with open(p, newline="", encoding="utf-8-sig") as f:
        rows = list(csv.reader(f, strict=True))
    # LibreOffice pads every record to the widest one; compare without trailing empty fields.
    trimmed = []
    for r in rows:
        # A cell keeps its line breaks as LF whatever the file had.
        r = [v.replace("\r\n", "\n") for v in r]
        while r and r[-1] == "":
            r = r[:-1]
        trimmed.append(r)
    while trimmed and trimmed[-1] == []:
        trimmed.pop()
    return trimmed


failed = False
for path in paths:
    target = os.path.join(out, os.path.basename(path))
    if not os.path.exists(target):
        print(path, ": LibreOffice wrote nothing", res.stdout, res.stderr, file=sys.stderr)
        failed = True
        continue
    ours, office = records(path), records(target)
    if ours != office:
        print(path, file=sys.stderr)
        print("ours:  ", json.dumps(ours, ensure_ascii=False), file=sys.stderr)
        print("office:", json.dumps(office, ensure_ascii=False), file=sys.stderr)
        failed = True
sys.exit(1 if failed else 0)
