#!/usr/bin/python3
"""Reads a prepared report (.qv3) holding a cross-tab of 60 rows "r1".."r60" by 300 columns
"c1".."c300" whose cells hold row * 1000 + column, cut into pages. Checks that the pages are the
row pieces times the column pieces in the asked order, that every value is written exactly once,
and that headers repeat on every page only when asked.

usage: pieces_judge.py FILE.qv3 repeat|once across|down
"""
import re
import sys
import xml.etree.ElementTree as ET

path, repeat, order = sys.argv[1:4]
root = ET.parse(path).getroot()
pages = []
for el in root.iter():
    if re.fullmatch(r"page\d+", el.tag):
        pages.append(el)
errors = []
info = []
for p in pages:
    cells, cols, rows = [], set(), set()
    col_headers, row_headers = [], []
    for el in p.iter():
        text = el.get("Text")
        if text is None:
            continue
        if re.fullmatch(r"\d+", text):
            v = int(text)
            cells.append(v)
            rows.add(v // 1000)
            cols.add(v % 1000)
        elif re.fullmatch(r"c\d+", text):
            col_headers.append(int(text[1:]))
        elif re.fullmatch(r"r\d+", text):
            row_headers.append(int(text[1:]))
    info.append((cells, frozenset(rows), frozenset(cols), col_headers, row_headers))

all_cells = [v for i in info for v in i[0]]
want = sorted(r * 1000 + c for r in range(1, 61) for c in range(1, 301))
if sorted(all_cells) != want:
    missing = sorted(set(want) - set(all_cells))[:10]
    twice = sorted({v for v in all_cells if all_cells.count(v) > 1})[:10] if len(all_cells) < 40000 else []
    errors.append(f"cells: {len(all_cells)} written, {len(want)} wanted; missing {missing}; twice {twice}")

# Headers are texts, so pieces follow the text order of "r.." and "c..".
row_sets = sorted({i[1] for i in info if i[1]}, key=lambda s: min(f"r{x}" for x in s))
col_sets = sorted({i[2] for i in info if i[2]}, key=lambda s: min(f"c{x}" for x in s))
R, C = len(row_sets), len(col_sets)
if len(pages) != R * C:
    errors.append(f"{len(pages)} pages for {R} row pieces by {C} column pieces")
if R < 2 or C < 2:
    errors.append(f"expected pieces both ways on A4, got {R} by {C}")
for k, (cells, rs, cs, ch, rh) in enumerate(info):
    if not cells:
        errors.append(f"page {k + 1} has no cells")
        continue
    r, c = row_sets.index(rs), col_sets.index(cs)
    wr, wc = (k // C, k % C) if order == "across" else (k % R, k // R)
    if (r, c) != (wr, wc):
        errors.append(f"page {k + 1} holds piece {(r, c)}, expected {(wr, wc)}")
    col_shown = repeat == "repeat" or r == 0
    row_shown = repeat == "repeat" or c == 0
    if col_shown and sorted(ch) != sorted(cs):
        errors.append(f"page {k + 1}: column headers {sorted(ch)[:5]}... do not match its columns {sorted(cs)[:5]}...")
    if not col_shown and ch:
        errors.append(f"page {k + 1}: column headers repeated")
    if row_shown and sorted(rh) != sorted(rs):
        errors.append(f"page {k + 1}: row headers {sorted(rh)[:5]}... do not match its rows {sorted(rs)[:5]}...")
    if not row_shown and rh:
        errors.append(f"page {k + 1}: row headers repeated")
for e in errors[:30]:
    print(e, file=sys.stderr)
if errors:
    sys.exit(1)
print(f"{len(pages)} pages = {R} x {C} pieces")
