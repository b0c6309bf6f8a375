#!/usr/bin/python3
# Builds the small fonts the PDF tests use: nested composites, a space that is not glyph 3, and a
# collection of two faces. Run from this folder; the outputs are kept in the repository.
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont, newTable
from fontTools.ttLib.ttCollection import TTCollection
from fontTools.ttLib.tables._g_l_y_f import Glyph, GlyphComponent


def square(size):
    pen = TTGlyphPen(None)
    pen.moveTo((50, 0)); pen.lineTo((50, size)); pen.lineTo((size, size)); pen.lineTo((size, 0)); pen.closePath()
    return pen.glyph()


def composite(base, dx):
    g = Glyph()
    c = GlyphComponent()
    c.glyphName = base
    c.x, c.y, c.flags = dx, 0, 0x0001 | 0x0002 | 0x0004  # word arguments, x/y values, round
    g.components = [c]
    g.numberOfContours = -1
    return g


def build(family, path):
    order = [".notdef", "u", "space", "A", "B", "C", "D", "E"]
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap({0x20: "space", 0x41: "A", 0x42: "B", 0x43: "C", 0x44: "D", 0x45: "E", 0x75: "u"})
    glyphs = {".notdef": square(400), "u": square(300), "space": Glyph(), "A": square(500),
              "B": composite("A", 10), "C": composite("B", 20), "D": composite("C", 30), "E": square(600)}
    fb.setupGlyf(glyphs)
    fb.setupHorizontalMetrics({n: (500 + 10 * i, 50) for i, n in enumerate(order)})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": family, "styleName": "Regular"})
    fb.setupOS2(sTypoAscender=800, usWinAscent=800, usWinDescent=200)
    fb.setupPost()
    fb.save(path)


build("Nested Test", "nested.ttf")
build("Second Test", "second.ttf")
c = TTCollection()
c.fonts = [TTFont("nested.ttf"), TTFont("second.ttf")]
c.save("pair.ttc")
