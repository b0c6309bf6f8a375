#!/usr/bin/python3
"""Reads a CSV file with Python's csv module in strict mode and compares its records with the
expected ones (a JSON list of lists of strings). Exits 0 when they are equal; otherwise prints
both and exits 1. A malformed file makes the strict reader raise: exit 1 with the reason.

usage: csv_records.py FILE ENCODING DELIMITER EXPECTED.json [bom|nobom]
"""
import csv
import io
import json
import sys

path, encoding, delimiter, expected_path = sys.argv[1:5]
bom = sys.argv[5] if len(sys.argv) > 5 else "nobom"
try:
    with open(path, newline="", encoding=encoding) as f:
        data = f.read()
    if data.startswith("\ufeff") != (bom == "bom"):
        print("byte order mark:", data.startswith("\ufeff"), "expected:", bom, file=sys.stderr)
        sys.exit(1)
    if bom == "bom":
        data = data[1:]
    rows = list(csv.reader(io.StringIO(data, newline=""), delimiter=delimiter, strict=True))
except (csv.Error, UnicodeDecodeError) as e:
    print("malformed:", e, file=sys.stderr)
    sys.exit(1)
with open(expected_path, encoding="utf-8") as f:
    expected = json.load(f)
if rows != expected:
    print("records:", json.dumps(rows, ensure_ascii=False), file=sys.stderr)
    print("expected:", json.dumps(expected, ensure_ascii=False), file=sys.stderr)
    sys.exit(1)
# Every non-empty line of a page has the same number of fields.
widths = {len(r) for r in rows if r}
if len(widths) > 1:
    print("field counts differ:", sorted(widths), file=sys.stderr)
    sys.exit(1)
