#!/usr/bin/env python3
"""Writes the script grammars as XML from their compact notation (*.grm beside this file).

Usage: qsgrammar.py [OUTDIR]   (default: src/script/grammars of the repository)

Notation of a rule definition:
  "BEGIN"   a keyword item (a word) or a char item (punctuation) with that text
  ident     keyword, ident, number, string, frstring, eol: token items without text
  name      any other name refers to the rule of that name
  ( a b )   sequence          ( a | b )   switch          ( a | b )?  optionalswitch
  [ a b ]   optional          { a }       optionalloop    { a }+      loop
  /","      after a loop: the separator between repetitions
  {k=v ...} written directly after an item (no blank): the item's attributes

Lines of a .grm file:
  language NAME                 the language name
  set NAME VALUE                a tokeniser setting (parser/NAME text="VALUE")
  keywords w1 w2 ...            the keyword list
  error errN MESSAGE            an error message
  type LANGTYPE ENGINETYPE      an entry of the types element
  from LANGUAGE rule1 rule2 ... rules copied from another language's .grm
  rule NAME [k=v ...] ::= DEF   a rule
"""
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
TOKEN_ITEMS = {"keyword", "ident", "number", "string", "frstring", "eol"}


class GrammarError(Exception):
    pass


def escape(s):
    out = []
    for ch in s:
        if ch in '\r\n"&<>' or ord(ch) < 32:
            out.append("&#%d;" % ord(ch))
        else:
            out.append(ch)
    return "".join(out)


class Node:
    def __init__(self, name, attrs=None, children=None):
        self.name = name
        self.attrs = attrs or []
        self.children = children or []

    def set_attrs(self, pairs):
        keys = [k for k, _ in self.attrs]
        for k, v in pairs:
            if k in keys:
                raise GrammarError("attribute %s given twice" % k)
            self.attrs.append((k, v))

    def write(self, out, depth):
        pad = "  " * depth
        attrs = "".join(' %s="%s"' % (k, escape(v)) for k, v in self.attrs)
        if self.children:
            out.append("%s<%s%s>" % (pad, self.name, attrs))
            for c in self.children:
                c.write(out, depth + 1)
            out.append("%s</%s>" % (pad, self.name))
        else:
            out.append("%s<%s%s/>" % (pad, self.name, attrs))


class DefParser:
    """Reads one rule definition into a list of item nodes."""

    def __init__(self, text, where):
        self.s = text
        self.i = 0
        self.where = where

    def fail(self, msg):
        raise GrammarError("%s, column %d: %s" % (self.where, self.i + 1, msg))

    def ws(self):
        while self.i < len(self.s) and self.s[self.i] == " ":
            self.i += 1

    def items(self, closers):
        """Items up to one of `closers` (not consumed); returns a list of alternatives."""
        alts = [[]]
        while True:
            self.ws()
            if self.i >= len(self.s):
                if closers:
                    self.fail("missing one of " + "".join(closers))
                return alts
            ch = self.s[self.i]
            if ch in closers:
                return alts
            if ch == "|":
                self.i += 1
                alts.append([])
                continue
            alts[-1].append(self.item())

    def attrs(self, node):
        # Attributes follow an item directly: {key=value key=value}
        if self.i < len(self.s) and self.s[self.i] == "{":
            m = re.match(r"\{((?:\w+=[^ }]*(?: |(?=\})))+)\}", self.s[self.i:])
            if m and re.match(r"\w+=", m.group(1)):
                pairs = []
                for word in m.group(1).split():
                    k, v = word.split("=", 1)
                    pairs.append((k, v))
                node.set_attrs(pairs)
                self.i += m.end()
        return node

    def item(self):
        ch = self.s[self.i]
        if ch == '"':
            end = self.s.find('"', self.i + 1)
            if end < 0:
                self.fail("unterminated quote")
            text = self.s[self.i + 1:end]
            if end == self.i + 1:
                self.fail("empty quote")
            self.i = end + 1
            kind = "keyword" if re.fullmatch(r"[A-Za-z_][A-Za-z0-9_]*", text) else "char"
            return self.attrs(Node(kind, [("text", text)]))
        m = re.match(r"[A-Za-z_][A-Za-z0-9_]*", self.s[self.i:])
        if m:
            self.i += m.end()
            return self.attrs(Node(m.group(0)))
        if ch == "(":
            self.i += 1
            alts = self.items(")")
            self.i += 1
            kind = "sequence"
            if len(alts) > 1:
                kind = "switch"
                if self.i < len(self.s) and self.s[self.i] == "?":
                    self.i += 1
                    kind = "optionalswitch"
                children = [a[0] if len(a) == 1 else Node("sequence", children=a) for a in alts]
                if any(not a for a in alts):
                    self.fail("empty alternative")
            else:
                children = alts[0]
            return self.attrs(Node(kind, children=children))
        if ch == "[":
            self.i += 1
            alts = self.items("]")
            self.i += 1
            if len(alts) > 1:
                self.fail("| inside [ ]")
            return self.attrs(Node("optional", children=alts[0]))
        if ch == "{":
            self.i += 1
            alts = self.items("}")
            self.i += 1
            if len(alts) > 1:
                self.fail("| inside { }")
            kind = "optionalloop"
            if self.i < len(self.s) and self.s[self.i] == "+":
                self.i += 1
                kind = "loop"
            node = Node(kind, children=alts[0])
            if self.s.startswith('/"', self.i):
                end = self.s.find('"', self.i + 2)
                if end < 0:
                    self.fail("unterminated separator")
                node.attrs.append(("text", self.s[self.i + 2:end]))
                self.i = end + 1
            return self.attrs(node)
        self.fail("unexpected %r" % ch)


def parse_def(text, where):
    p = DefParser(text, where)
    alts = p.items("")
    if len(alts) > 1:
        p.fail("| outside brackets")
    return alts[0]


def read_grm(path):
    g = {"language": None, "sets": [], "keywords": [], "errors": [], "types": [], "from": [],
         "rules": []}
    with open(path, encoding="utf-8") as f:
        for n, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line.strip() or line.startswith("#"):
                continue
            where = "%s:%d" % (os.path.basename(path), n)
            word, _, rest = line.partition(" ")
            if word == "language":
                g["language"] = rest.strip()
            elif word == "set":
                k, _, v = rest.partition(" ")
                g["sets"].append((k, v))
            elif word == "keywords":
                g["keywords"] += rest.split()
            elif word == "error":
                k, _, v = rest.partition(" ")
                g["errors"].append((k, v))
            elif word == "type":
                k, v = rest.split()
                g["types"].append((k, v))
            elif word == "from":
                parts = rest.split()
                g["from"].append((parts[0], parts[1:]))
            elif word == "rule":
                head, sep, definition = rest.partition("::=")
                if not sep:
                    raise GrammarError(where + ": rule without ::=")
                hw = head.split()
                attrs = [tuple(w.split("=", 1)) for w in hw[1:]]
                g["rules"].append((hw[0], attrs, parse_def(definition.strip(), where), where))
            else:
                raise GrammarError(where + ": unknown line " + word)
    return g


def grm_file(language):
    return os.path.join(HERE, language.lower().replace("+", "p") + ".grm")


def build(path):
    g = read_grm(path)
    root = Node("language", [("text", g["language"])])
    parser = Node("parser")
    for k, v in g["sets"]:
        parser.children.append(Node(k, [("text", v)]))
    parser.children.append(Node("keywords", children=[Node(k) for k in g["keywords"]]))
    parser.children.append(Node("errors", children=[Node(k, [("text", v)]) for k, v in g["errors"]]))
    root.children.append(parser)
    root.children.append(Node("types", children=[Node(k, [("type", v)]) for k, v in g["types"]]))
    rules = {}
    order = []
    for lang, names in g["from"]:
        other = read_grm(grm_file(lang))
        found = {r[0]: r for r in other["rules"]}
        for name in names:
            if name not in found:
                raise GrammarError("%s has no rule %s" % (lang, name))
            rules[name] = found[name]
            order.append(name)
    for r in g["rules"]:
        if r[0] in rules:
            raise GrammarError("%s: rule %s defined twice" % (r[3], r[0]))
        rules[r[0]] = r
        order.append(r[0])
    # Every reference must name a rule.
    def check(items, where):
        for it in items:
            if it.name not in TOKEN_ITEMS | {"char", "sequence", "switch", "optionalswitch",
                                              "optional", "loop", "optionalloop"} \
                    and it.name not in rules:
                raise GrammarError("%s: no rule %s" % (where, it.name))
            check(it.children, where)
    for name in order:
        _, attrs, items, where = rules[name]
        check(items, where)
        root.children.append(Node(name, list(attrs), items))
    out = ['<?xml version="1.0" encoding="utf-8" standalone="no"?>']
    root.write(out, 0)
    return g["language"], "\n".join(out) + "\n"


def main():
    outdir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "..", "src", "script", "grammars")
    for name in sorted(os.listdir(HERE)):
        if name.endswith(".grm"):
            _, xml = build(os.path.join(HERE, name))
            target = os.path.join(outdir, name[:-4] + ".xml")
            with open(target, "w", encoding="utf-8", newline="\n") as f:
                f.write(xml)
            print("wrote", os.path.normpath(target))


if __name__ == "__main__":
    try:
        main()
    except GrammarError as e:
        sys.exit("qsgrammar: " + str(e))
