#!/usr/bin/env python3
"""Finds a class whose members two static libraries of one executable define.

The linker takes each symbol from the first archive that has it, so two libraries that both define
a class of the same name (in the same namespace) link without a word and the program runs with a
mix of both. For every executable in the build's link graph this reads the libraries it links,
directly or through others, with `nm -C` and fails on a class whose out-of-line members come from
two of them. Members written inline in a header are weak and not compared.

  check_linked_classes.py --graph <link_graph.txt> --archives <archives.txt>
  check_linked_classes.py --libraries <lib.a>...
"""

import argparse
import re
import subprocess
import sys

STRONG = set("TDBR")
# A constructor or destructor, or the class's own tables: evidence that a scope is a class.
CLASS_TABLES = re.compile(r"^(?:vtable|typeinfo|typeinfo name|VTT) for (.+)$")
LINK_ITEM = re.compile(r"^\$<(?:LINK_ONLY:|LINK_LIBRARY:[A-Z_]+,)(.+)>$")


def split_scope(name):
    """The scope and last part of a demangled name, template arguments kept whole."""
    head = name.split("(", 1)[0]
    depth = 0
    cut = -1
    i = 0
    while i < len(head):
        c = head[i]
        if c == "<":
            depth += 1
        elif c == ">":
            depth -= 1
        elif depth == 0 and head.startswith("::", i):
            cut = i
            i += 1
        i += 1
    if cut < 0:
        return "", head
    return head[:cut], head[cut + 2:]


def read_symbols(archive):
    """(classes seen, {class: defined strongly}) of one archive."""
    out = subprocess.run(["nm", "-C", "--defined-only", archive], check=True, capture_output=True,
                         text=True).stdout
    classes = set()
    members = set()
    for line in out.splitlines():
        parts = line.split(" ", 2)
        if len(parts) != 3 or len(parts[1]) != 1:
            continue
        kind, name = parts[1], parts[2]
        if name.startswith("(anonymous namespace)") or "(anonymous namespace)::" in name:
            continue
        table = CLASS_TABLES.match(name)
        if table:
            classes.add(table.group(1))
            if kind in STRONG:
                members.add(table.group(1))
            continue
        if "(" not in name:
            continue
        scope, last = split_scope(name)
        if not scope:
            continue
        _, scope_last = split_scope(scope)
        if last.lstrip("~") == scope_last.split("<", 1)[0]:
            classes.add(scope)
        if kind in STRONG:
            members.add(scope)
    return classes, members


class Symbols:
    def __init__(self):
        self.cache = {}

    def of(self, archive):
        if archive not in self.cache:
            self.cache[archive] = read_symbols(archive)
        return self.cache[archive]


def clashes(archives, symbols):
    """{class: [archives]} for every class two of the archives define."""
    classes = set()
    for archive in archives:
        classes |= symbols.of(archive)[0]
    owners = {}
    for archive in archives:
        for scope in symbols.of(archive)[1] & classes:
            owners.setdefault(scope, []).append(archive)
    return {scope: found for scope, found in owners.items() if len(found) > 1}


def read_graph(path):
    graph = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            fields = line.rstrip("\n").split("\t")
            if len(fields) < 4:
                continue
            name, kind, links = fields[0], fields[1], fields[3]
            items = []
            for item in filter(None, links.split(";")):
                match = LINK_ITEM.match(item)
                items.append(match.group(1) if match else item)
            graph[name] = (kind, items)
    return graph


def linked_libraries(target, graph):
    seen = []
    pending = list(graph[target][1])
    while pending:
        item = pending.pop()
        if item in seen or item not in graph:
            continue
        seen.append(item)
        pending.extend(graph[item][1])
    return [item for item in seen if graph[item][0] == "STATIC_LIBRARY"]


def read_archives(path):
    archives = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            name, _, file = line.rstrip("\n").partition("\t")
            if file:
                archives[name] = file
    return archives


def report(owner, found):
    for scope, libraries in sorted(found.items()):
        print(f"{owner}: class {scope} is defined by {' and '.join(libraries)}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--graph")
    parser.add_argument("--archives")
    parser.add_argument("--libraries", nargs="+")
    options = parser.parse_args()
    symbols = Symbols()
    if options.libraries:
        found = clashes(options.libraries, symbols)
        report("libraries", found)
        return 1 if found else 0
    graph = read_graph(options.graph)
    archives = read_archives(options.archives)
    failed = False
    checked = 0
    for target, (kind, _) in sorted(graph.items()):
        if kind != "EXECUTABLE":
            continue
        libraries = [archives[name] for name in linked_libraries(target, graph) if name in archives]
        found = clashes(libraries, symbols)
        report(target, found)
        failed = failed or bool(found)
        checked += 1
    if checked == 0:
        print("no executable in the link graph")
        return 1
    print(f"{checked} executables checked")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
