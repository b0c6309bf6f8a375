#!/usr/bin/python3
"""Reads a prepared report (.qv3) of a cross-tab and checks how it was cut.

usage: break_judge.py FILE.qv3 groups      every row group "gNN" (cells hold NN * 100 + row) lies
                                           on one page only
       break_judge.py FILE.qv3 cut on|off  the header "Y" cut across pages loses (on) or keeps
                                           (off) its frame lines at the cuts
"""
import re
import sys
import xml.etree.ElementTree as ET

path, mode = sys.argv[1:3]
root = ET.parse(path).getroot()
pages = [el for el in root.iter() if re.fullmatch(r"page\d+", el.tag)]
errors = []
if mode == "groups":
    where = {}
    for k, p in enumerate(pages):
        for el in p.iter():
            t = el.get("Text")
            # Data cells only (totals hold sums far above them).
            if t and re.fullmatch(r"\d+", t) and 1000 <= int(t) < 2200:
                where.setdefault(int(t) // 100, set()).add(k)
    if len(pages) < 2:
        errors.append(f"expected the rows to need several pages, got {len(pages)}")
    if len(where) != 12:
        errors.append(f"groups seen: {sorted(where)}")
    for g, ks in sorted(where.items()):
        if len(ks) != 1:
            errors.append(f"group {g} is cut across pages {sorted(ks)}")
else:
    want_cut = sys.argv[3] == "on"
    copies = []
    for k, p in enumerate(pages):
        for el in p.iter():
            if el.get("Text") == "Y":
                copies.append(int(el.get("Frame.Typ", "0")))
    if len(copies) < 2:
        errors.append(f"the header was not cut: {len(copies)} copies on {len(pages)} pages")
    for i, typ in enumerate(copies):
        left_cut, right_cut = i > 0, i < len(copies) - 1
        has_left, has_right = bool(typ & 1), bool(typ & 2)
        if want_cut and ((left_cut and has_left) or (right_cut and has_right)):
            errors.append(f"copy {i}: frame {typ} keeps a line at the cut")
        if not want_cut and not (has_left and has_right):
            errors.append(f"copy {i}: frame {typ} lost a line")
for e in errors:
    print(e, file=sys.stderr)
if errors:
    sys.exit(1)
print("ok:", len(pages), "pages")
