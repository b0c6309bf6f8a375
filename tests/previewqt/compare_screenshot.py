"""Compares the page part of a preview screenshot with a rendering of the same page.

Arguments: SCREENSHOT RENDER LEFT TOP WIDTH HEIGHT (the page's rectangle in the screenshot).
Prints the number of pixels that differ inside the visible part, leaving out a 2-pixel border,
and the size of the part compared."""
import sys

from PIL import Image

shot = Image.open(sys.argv[1]).convert("RGB")
page = Image.open(sys.argv[2]).convert("RGB")
left, top, width, height = (int(v) for v in sys.argv[3:7])
if page.size != (width, height):
    print("size", page.size, (width, height))
    sys.exit(2)
x0, y0 = max(left, 0), max(top, 0)
x1, y1 = min(left + width, shot.width), min(top + height, shot.height)
x0, y0, x1, y1 = x0 + 2, y0 + 2, x1 - 2, y1 - 2
if x1 <= x0 or y1 <= y0:
    print("nothing visible")
    sys.exit(2)
a = shot.crop((x0, y0, x1, y1))
b = page.crop((x0 - left, y0 - top, x1 - left, y1 - top))
diff = sum(1 for p, q in zip(a.getdata(), b.getdata()) if p != q)
print(diff, x1 - x0, y1 - y0)
