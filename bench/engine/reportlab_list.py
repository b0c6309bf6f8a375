#!/usr/bin/python3
"""Draws the benchmark's list with ReportLab: the five text columns of every row of a SQLite table,
ROWS rows a page, to a PDF. Prints the page count.

Usage: reportlab_list.py DB TABLE ROWS OUT.pdf
"""
import sqlite3
import sys

from reportlab.lib.pagesizes import A4
from reportlab.pdfgen import canvas


def main(argv):
    db, table, rows_per_page, out = argv[1], argv[2], int(argv[3]), argv[4]
    con = sqlite3.connect(db)
    c = canvas.Canvas(out, pagesize=A4, pageCompression=1)
    width, height = A4
    pages = 0
    row = 0
    c.setFont('Helvetica', 10)
    for record in con.execute('select a, b, c, d, e from %s' % table):
        if row == rows_per_page:
            c.showPage()
            c.setFont('Helvetica', 10)
            pages += 1
            row = 0
        y = height - 28 - 15 * (row + 1)
        for i, value in enumerate(record):
            c.drawString(28 + i * 105, y, str(value))
        row += 1
    if row:
        c.showPage()
        pages += 1
    c.save()
    print(pages)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
