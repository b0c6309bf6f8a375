#!/usr/bin/python3
"""Prints a prepared report (.qv3): its pages, the bands on each page by source name, and every
object with its absolute position, size and text (deferred values resolved).

Usage: qv3dump.py FILE.qv3 [--page N]

One line per object:
  page <n> <band source name> <object source name> <class> l=<x> t=<y> w=<w> h=<h> [text=<text>] [image=<i>]
where positions are absolute report units on the page, before margins.
"""
import gzip
import sys
import xml.etree.ElementTree as ET


def load(path):
    with open(path, 'rb') as f:
        data = f.read()
    if data[:2] == b'\x1f\x8b':
        data = gzip.decompress(data)
    return ET.fromstring(data)


def num(value, default=0.0):
    if value is None or value == '':
        return default
    return float(value.replace(',', '.'))


class Source:
    """A source object: its class, its full attributes and its name."""

    def __init__(self, element):
        self.cls = element.tag
        self.attrs = dict(element.attrib)
        self.name = self.attrs.get('Name', '')


def source_pages(root):
    pages = []
    sp = root.find('sourcepages')
    for page in (sp if sp is not None else []):
        objects = {}
        stack = list(page)
        while stack:
            e = stack.pop()
            s = Source(e)
            if s.name:
                objects[s.name.lower()] = s
            stack.extend(list(e))
        pages.append(objects)
    return pages


def dictionary(root, pages):
    result = {}
    d = root.find('dictionary')
    for e in (d if d is not None else []):
        name = e.get('name', '')
        page, _, obj = name.partition('.')
        index = int(page[4:])
        result[e.tag] = pages[index].get(obj.lower())
    return result


def macros(root):
    values = {}
    pp = root.find('postprocessing')
    for e in (pp if pp is not None else []):
        values[e.tag.lower()] = [i.get('cnt', '') for i in e]
    return values


def text_of(attrs):
    for key in ('u', 'x', 'Text'):
        if key in attrs:
            return attrs[key]
    return None


def walk(element, dic, values, page_no, band, ox, oy, out):
    for e in element:
        src = dic.get(e.tag)
        attrs = dict(src.attrs) if src else {}
        attrs.update(e.attrib)
        cls = src.cls if src else e.tag
        name = src.name if src else attrs.get('Name', e.tag)
        left = num(attrs.get('l', attrs.get('Left')))
        top = num(attrs.get('t', attrs.get('Top')))
        width = num(attrs.get('w', attrs.get('Width')))
        height = num(attrs.get('h', attrs.get('Height')))
        x, y = ox + left, oy + top
        is_band = cls.endswith(('Data', 'Header', 'Footer', 'Title', 'Summary', 'Child', 'Overlay')) or \
            cls.startswith('TqpxDataBand') or cls == 'TqpxNullBand'
        if is_band:
            out.append('page %d band %s %s t=%g h=%g' % (page_no, name, cls, top, height))
            walk(e, dic, values, page_no, name, x, y, out)
            continue
        line = 'page %d %s %s %s l=%g t=%g w=%g h=%g' % (page_no, band, name, cls, x, y, width, height)
        text = text_of(attrs)
        if text is not None:
            deferred = values.get(name.lower())
            if deferred is not None and text.isdigit() and int(text) < len(deferred):
                text = deferred[int(text)]
            line += ' text=' + text.replace('\r\n', '\\n').replace('\n', '\\n')
        if 'ImageIndex' in attrs:
            line += ' image=' + attrs['ImageIndex']
        out.append(line)
        walk(e, dic, values, page_no, band, x, y, out)


def main(argv):
    args = argv[1:]
    only = None
    if '--page' in args:
        i = args.index('--page')
        only = int(args[i + 1])
        del args[i:i + 2]
    if len(args) != 1:
        sys.stderr.write(__doc__)
        return 2
    root = load(args[0])
    if root.tag != 'preparedreport':
        sys.stderr.write('%s: not a prepared report\n' % args[0])
        return 1
    pages = source_pages(root)
    dic = dictionary(root, pages)
    values = macros(root)
    out = []
    pp = root.find('previewpages')
    prepared = list(pp) if pp is not None else []
    out.append('pages %d' % len(prepared))
    for n, page in enumerate(prepared, 1):
        if only is not None and n != only:
            continue
        out.append('page %d %s' % (n, page.tag))
        walk(page, dic, values, n, '-', 0.0, 0.0, out)
    pc = root.find('picturecache')
    out.append('pictures %d' % (len(pc) if pc is not None else 0))
    sys.stdout.write('\n'.join(out) + '\n')
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
