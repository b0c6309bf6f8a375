#!/usr/bin/python3
"""Reads a cross-tab exported to CSV with Python's csv module and compares every cell, subtotal
and total with sqlite3's GROUP BY on the same database. Exits 0 when all agree, else prints the
differences and exits 1.

The cross-tab is expected with its value levels side by side, captioned "L0", "L1", ...; total
captions start with "ST " (subtotals) or are "GT" (grand totals).

usage: cross_judge.py demo CSV DB
       cross_judge.py sales CSV DB
       cross_judge.py fixture CSV DB ORDER      (ORDER: asc, desc, none, grouping)
"""
import csv
import math
import re
import sqlite3
import sys

TOTAL = "<total>"


def read_grid(path):
    with open(path, newline="", encoding="utf-8-sig") as f:
        return list(csv.reader(f, strict=True))


def is_total(text):
    return text == "GT" or text.startswith("ST ")


def parse(grid, col_levels, row_levels):
    """Returns (cells, row_order): cells maps (row key, column key, level) to the cell text."""
    cap = next((i for i, r in enumerate(grid) if "L0" in r), None)
    if cap is None:
        raise SystemExit("no caption row in the CSV")
    width = max(len(r) for r in grid)
    grid = [r + [""] * (width - len(r)) for r in grid]

    def key_of(texts):
        key = []
        for t in texts:
            if is_total(t):
                key.append(TOTAL)
                break
            key.append(t)
        return tuple(key)

    columns = {}
    ff = [""] * col_levels
    for j in range(width):
        for l in range(col_levels):
            t = grid[cap - col_levels + l][j]
            if t:
                ff[l] = t
                for k in range(l + 1, col_levels):
                    ff[k] = ""
        m = re.fullmatch(r"L(\d+)", grid[cap][j])
        if m:
            columns[j] = (key_of(ff), int(m.group(1)))
    cells = {}
    rows = []
    rf = [""] * row_levels
    for i in range(cap + 1, len(grid)):
        r = grid[i]
        if not any(r):
            continue
        for l in range(row_levels):
            # The last level has a line of its own: its text is never carried down.
            if r[l] or l == row_levels - 1:
                rf[l] = r[l]
                for k in range(l + 1, row_levels):
                    rf[k] = ""
        rk = key_of(rf)
        rows.append(rk)
        for j, (ck, level) in columns.items():
            cells[(rk, ck, level)] = r[j]
    return cells, rows


def num(text):
    if text == "":
        return None
    return float(text.replace(",", "."))


class Judge:
    def __init__(self):
        self.errors = []
        self.checked = 0

    def same(self, what, got, want, rel=0.0, absolute=0.0):
        self.checked += 1
        if want is None:
            if got not in (None, 0.0):
                self.errors.append(f"{what}: got {got}, want empty")
            return
        if got is None or not math.isclose(got, want, rel_tol=rel, abs_tol=absolute):
            self.errors.append(f"{what}: got {got}, want {want}")

    def finish(self):
        if self.checked == 0:
            self.errors.append("nothing was compared")
        for e in self.errors[:40]:
            print(e, file=sys.stderr)
        if self.errors:
            print(f"{len(self.errors)} of {self.checked} values differ", file=sys.stderr)
            sys.exit(1)
        print(f"{self.checked} values agree")


def keyed(value):
    return "" if value is None else str(value)


def demo(csv_path, db):
    cells, _ = parse(read_grid(csv_path), 2, 1)
    con = sqlite3.connect(db)
    j = Judge()
    aggs = "SUM(Sales), AVG(Sales), MIN(Units), MAX(Units), COUNT(Units)"
    groupings = [
        (("Region", "Year", "Quarter"), lambda r: ((r[0],), (r[1], r[2]))),
        (("Region", "Year"), lambda r: ((r[0],), (r[1], TOTAL))),
        (("Region",), lambda r: ((r[0],), (TOTAL,))),
        (("Year", "Quarter"), lambda r: ((TOTAL,), (r[0], r[1]))),
        (("Year",), lambda r: ((TOTAL,), (r[0], TOTAL))),
        ((), lambda r: ((TOTAL,), (TOTAL,))),
    ]
    for cols, key in groupings:
        sel = ", ".join(cols)
        q = f"SELECT {sel + ', ' if sel else ''}{aggs} FROM crosstest"
        if cols:
            q += f" GROUP BY {sel}"
        for r in con.execute(q):
            rk, ck = key(tuple(keyed(v) for v in r[: len(cols)]))
            vals = r[len(cols):]
            for level, want in enumerate(vals):
                text = cells.get((rk, ck, level))
                what = f"{rk} {ck} L{level}"
                if text is None:
                    j.errors.append(f"{what}: missing")
                    continue
                got = num(text)
                if level == 0:
                    j.same(what, got, want, absolute=0.005)
                elif level == 1:
                    j.same(what, got, want, rel=1e-6)
                else:
                    j.same(what, got, want)
    j.finish()


def sales(csv_path, db):
    cells, _ = parse(read_grid(csv_path), 1, 1)
    con = sqlite3.connect(db)
    base = ("FROM customer a JOIN orders b ON a.CustNo = b.CustNo JOIN items c ON b.OrderNo = c.OrderNo "
            "JOIN parts d ON c.PartNo = d.PartNo")
    j = Judge()
    month = "CAST(strftime('%m', SaleDate) AS INTEGER)"
    groupings = [
        (f"Country, {month}", 2, lambda r: ((r[0],), (r[1],))),
        ("Country", 1, lambda r: ((r[0],), (TOTAL,))),
        (month, 1, lambda r: ((TOTAL,), (r[0],))),
        ("", 0, lambda r: ((TOTAL,), (TOTAL,))),
    ]
    for sel, n, key in groupings:
        q = f"SELECT {sel + ', ' if sel else ''}SUM(Qty), COUNT(*) {base}"
        if sel:
            q += " GROUP BY " + ", ".join(str(i + 1) for i in range(n))
        for r in con.execute(q):
            rk, ck = key(tuple(keyed(v) for v in r[:n]))
            for level, want in enumerate(r[n:]):
                text = cells.get((rk, ck, level))
                if text is None:
                    j.errors.append(f"{rk} {ck} L{level}: missing")
                    continue
                j.same(f"{rk} {ck} L{level}", num(text), want)
    j.finish()


def fixture(csv_path, db, order):
    cells, rows = parse(read_grid(csv_path), 1, 1)
    con = sqlite3.connect(db)
    j = Judge()
    groupings = [
        ("r, c", lambda r: ((keyed(r[0]),), (keyed(r[1]),))),
        ("r", lambda r: ((keyed(r[0]),), (TOTAL,))),
        ("c", lambda r: ((TOTAL,), (keyed(r[0]),))),
        ("", lambda r: ((TOTAL,), (TOTAL,))),
    ]
    for sel, key in groupings:
        n = 0 if not sel else sel.count(",") + 1
        q = f"SELECT {sel + ', ' if sel else ''}SUM(v), COUNT(v) FROM t"
        if sel:
            q += f" GROUP BY {sel}"
        for r in con.execute(q):
            if n and all(v is None for v in r[:n]) and r[n] is None:
                continue
            rk, ck = key(r[:n])
            for level, want in enumerate(r[n:]):
                text = cells.get((rk, ck, level))
                if level == 0 and want is None and (text in (None, "")):
                    j.checked += 1
                    continue
                if text is None:
                    j.errors.append(f"{rk} {ck} L{level}: missing")
                    continue
                j.same(f"{rk} {ck} L{level}", num(text), want, absolute=1e-9)
    # The row order: ORDER BY, or first appearance.
    if order == "asc":
        q = "SELECT r FROM t GROUP BY r ORDER BY r"
    elif order == "desc":
        q = "SELECT r FROM t GROUP BY r ORDER BY r DESC"
    else:
        q = "SELECT r FROM t GROUP BY r ORDER BY MIN(rowid)"
    want = [(keyed(r[0]),) for r in con.execute(q)] + [(TOTAL,)]
    got = [r for r in rows]
    j.checked += 1
    if got != want:
        j.errors.append(f"row order: got {got[:12]}..., want {want[:12]}...")
    if ("@@@",) not in got:
        j.errors.append("the \"@@@\" row is missing as a data row")
    j.finish()


if __name__ == "__main__":
    kind = sys.argv[1]
    if kind == "demo":
        demo(sys.argv[2], sys.argv[3])
    elif kind == "sales":
        sales(sys.argv[2], sys.argv[3])
    elif kind == "fixture":
        fixture(sys.argv[2], sys.argv[3], sys.argv[4])
    else:
        raise SystemExit("unknown judge " + kind)
