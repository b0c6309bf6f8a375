#!/usr/bin/python3
# Judges a font subset: check_subset.py ORIGINAL FACE SUBSET GLYPH-IDS (comma-separated).
# fontTools opens the subset with strict checksums; the file checksum must match; glyph ids are
# unchanged; the glyphs asked for and all their components (at any depth) keep their outlines
# exactly, every other glyph is empty.
import struct
import sys

from fontTools.ttLib import TTFont

orig_path, face, sub_path, ids = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
orig = TTFont(orig_path, fontNumber=face) if orig_path.endswith(".ttc") else TTFont(orig_path)
sub = TTFont(sub_path, checkChecksums=2)
for tag in sub.keys():
    if tag != "GlyphOrder":
        sub[tag]
data = open(sub_path, "rb").read()
total = sum(struct.unpack(">%dI" % (len(data) // 4), data[: len(data) // 4 * 4])) & 0xFFFFFFFF
assert len(data) % 4 == 0, "file length %d is not a multiple of 4" % len(data)
assert total == 0xB1B0AFBA, "file checksum %08X" % total
order = orig.getGlyphOrder()
assert sub["maxp"].numGlyphs == len(order), "glyph count changed"
og, sg = orig["glyf"], sub["glyf"]
keep = set()

def add(name):
    if name in keep:
        return
    keep.add(name)
    g = og[name]
    if g.isComposite():
        for c in g.components:
            add(c.glyphName)

add(order[0])
for i in ids.split(","):
    if i:
        add(order[int(i)])
for gid, name in enumerate(order):
    o, s = og[name], sg[sub.getGlyphOrder()[gid]]
    if name in keep:
        assert o.compile(og) == s.compile(sg), "glyph %d (%s) differs" % (gid, name)
    else:
        assert s.numberOfContours == 0, "glyph %d (%s) should be empty" % (gid, name)
    assert orig["hmtx"][name][0] == sub["hmtx"][sub.getGlyphOrder()[gid]][0], "advance of glyph %d" % gid
print("OK %d glyphs kept" % len(keep))
