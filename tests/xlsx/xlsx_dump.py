"""Prints what a spreadsheet reader sees in a workbook, one fact a line, for the tests to match."""
import json
import sys
import warnings
import xml.etree.ElementTree as ET
import zipfile

import openpyxl


def color(wb, c):
    if c is None:
        return "none"
    if c.type == "indexed":
        pal = wb._colors or []
        return pal[c.indexed] if c.indexed < len(pal) else "idx%d" % c.indexed
    if c.type == "rgb":
        return c.rgb
    return c.type


def main(path):
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        wb = openpyxl.load_workbook(path)
    for w in caught:
        print("warning:", w.message)
    print("sheets:", "|".join(wb.sheetnames))
    print("palette:", ",".join(wb._colors or []))
    for n, ws in enumerate(wb.worksheets, 1):
        print("dim %d: %s" % (n, ws.dimensions))
        print("rows %d: %d" % (n, ws.max_row))
        print("cols-elements %d: %d" % (n, len(ws.column_dimensions)))
        for row in ws.iter_rows():
            for c in row:
                ref = "%d %s" % (n, c.coordinate)
                v = c.value
                if v is None:
                    continue
                if isinstance(v, bool):
                    kind = "b"
                elif isinstance(v, (int, float)):
                    kind = "n"
                elif hasattr(v, "year"):
                    kind = "d"
                    v = v.strftime("%Y-%m-%d")
                else:
                    kind = "s"
                print("cell %s: %s %s fmt=%s" % (ref, kind, json.dumps(v) if kind == "s" else v, c.number_format))
                f = c.font
                print("font %s: %s %s%s%s%s%s %s" % (ref, f.name, int(f.sz or 0), " b" if f.b else "", " i" if f.i else "",
                                                    " u" if f.u else "", " strike" if f.strike else "",
                                                    color(wb, f.color)))
                fl = c.fill
                print("fill %s: %s %s" % (ref, fl.fill_type, color(wb, fl.fgColor)))
                b = c.border
                print("border %s: %s %s %s %s" % (ref, b.left.style, b.right.style, b.top.style, b.bottom.style))
                a = c.alignment
                print("align %s: h=%s v=%s wrap=%s rot=%s" % (ref, a.horizontal, a.vertical, a.wrap_text,
                                                              int(a.textRotation or 0)))
        for m in sorted(str(r) for r in ws.merged_cells.ranges):
            print("merge %d %s" % (n, m))
        for key, d in sorted(ws.column_dimensions.items()):
            print("width %d %s %.2f" % (n, key, d.width))
        for key, d in sorted(ws.row_dimensions.items()):
            if d.ht is not None:
                print("height %d %d %.2f" % (n, key, d.ht))
        print("breaks %d: %s" % (n, ",".join(str(b.id) for b in ws.row_breaks.brk)))
        imgs = ws._images
        print("images %d: %d %s" % (n, len(imgs), ",".join(sorted(i.format for i in imgs))))
        for i in imgs:
            fr = i.anchor._from
            print("anchor %d: %d,%d" % (n, fr.col, fr.row))
        ps = ws.page_setup
        print("setup %d: paper=%s orientation=%s" % (n, ps.paperSize, ps.orientation))
    # Rich runs as the shared-string part holds them (this openpyxl reads only their text).
    ns = {"m": "http://schemas.openxmlformats.org/spreadsheetml/2006/main"}
    sst = ET.fromstring(zipfile.ZipFile(path).read("xl/sharedStrings.xml"))
    for si in sst.findall("m:si", ns):
        runs = si.findall("m:r", ns)
        if not runs:
            continue
        out = []
        for r in runs:
            props = ""
            pr = r.find("m:rPr", ns)
            if pr is not None:
                for child in pr:
                    tag = child.tag.split("}")[1]
                    props += "#" + child.get("rgb") if tag == "color" else child.get("val") if tag == "vertAlign" else tag
            out.append("%s:%s" % (props, r.find("m:t", ns).text))
        print("rich:", "|".join(out))
    print("title:", json.dumps(wb.properties.title), "creator:", json.dumps(wb.properties.creator))


if __name__ == "__main__":
    main(sys.argv[1])
