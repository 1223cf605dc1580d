#!/usr/bin/env python3
"""Reads an HTML file with Python's own parser and prints, as JSON, every
start tag's name and each table's rows of cell texts (th and td), so that a
test sees the file as a browser's parser reads it."""
import json
import sys
from html.parser import HTMLParser


class Cells(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.tags = []
        self.tables = []
        self.row = None
        self.cell = None
        self.texts = []

    def handle_starttag(self, tag, attrs):
        self.tags.append(tag)
        if tag == "table":
            self.tables.append([])
        elif tag == "tr":
            self.row = []
        elif tag in ("td", "th"):
            self.cell = ""

    def handle_endtag(self, tag):
        if tag in ("td", "th") and self.cell is not None:
            self.row.append(self.cell)
            self.cell = None
        elif tag == "tr" and self.row is not None:
            self.tables[-1].append(self.row)
            self.row = None

    def handle_data(self, data):
        if self.cell is not None:
            self.cell += data
        else:
            self.texts.append(data.strip())


parser = Cells()
with open(sys.argv[1], encoding="utf-8") as f:
    parser.feed(f.read())
parser.close()
json.dump({"tags": sorted(set(parser.tags)), "tables": parser.tables,
           "texts": [t for t in parser.texts if t]}, sys.stdout)
