#!/usr/bin/python3
# Judges the fonts embedded in a PDF: check_pdf_fonts.py FILE.pdf [PSNAME=ORIGINAL.ttf]...
# Every CIDFontType2 has a FontFile2 and a subset name ("ABCDEF+Name"); fontTools opens each
# subset with strict checksums; the glyph count is the original's (ids unchanged); /W widths are
# the hmtx advances; with the original given, every listed glyph and all its components keep
# their outlines byte for byte. Prints one line per font.
import base64
import io
import json
import subprocess
import sys

from fontTools.ttLib import TTFont

pdf = sys.argv[1]
originals = dict(a.split("=", 1) for a in sys.argv[2:])
out = subprocess.run(["qpdf", "--json=2", "--json-stream-data=inline", "--decode-level=generalized", pdf],
                     capture_output=True, check=True).stdout
objects = json.loads(out)["qpdf"][1]
count = 0
for key, value in objects.items():
    d = value.get("value")
    if not isinstance(d, dict) or d.get("/Subtype") != "/CIDFontType2":
        continue
    desc = objects["obj:" + d["/FontDescriptor"]]["value"]
    name = d["/BaseFont"][1:]
    assert "/FontFile2" in desc, "%s is not embedded" % name
    tag, _, ps = name.partition("+")
    assert len(tag) == 6 and tag.isalpha() and tag.isupper() and ps, "bad subset name %s" % name
    data = base64.b64decode(objects["obj:" + desc["/FontFile2"]]["stream"]["data"])
    font = TTFont(io.BytesIO(data), checkChecksums=2)
    order = font.getGlyphOrder()
    widths = {}
    w = d["/W"]
    for i in range(0, len(w), 2):
        for k, v in enumerate(w[i + 1]):
            widths[w[i] + k] = v
    upem = font["head"].unitsPerEm
    for gid, v in widths.items():
        assert abs(font["hmtx"][order[gid]][0] * 1000 / upem - v) <= 0.5, "width of glyph %d in %s" % (gid, name)
    if ps in originals:
        orig = TTFont(originals[ps])
        assert len(orig.getGlyphOrder()) == len(order), "glyph count of %s" % name
        og, sg = orig["glyf"], font["glyf"]
        todo = [orig.getGlyphOrder()[g] for g in widths]
        seen = set()
        while todo:
            n = todo.pop()
            if n in seen:
                continue
            seen.add(n)
            gid = orig.getGlyphID(n)
            assert og[n].compile(og) == sg[order[gid]].compile(sg), "glyph %d of %s differs" % (gid, name)
            if og[n].isComposite():
                todo += [c.glyphName for c in og[n].components]
    print("%s %d glyphs" % (name, len(widths)))
    count += 1
print("fonts %d" % count)
