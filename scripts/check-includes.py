#!/usr/bin/env python3
"""Checks that includes run one way, down the floors of docs/ARCHITECTURE.md.

FLOORS is that page's floor table: each floor, where its files lie, whether it may include Qt,
and the floors below it that it may use. A file belongs to the floor that names its unit, else to
the floor of its folder. Reported as breaks:
- a file of the product in no floor;
- an include of a floor that its floor may not use, or of Qt where its floor has none;
- an include of a header that is not in the tree, other than the window descriptions that uic
  makes (ui_*.h), and two headers of one name (the folders' headers are included by name alone);
- units that include each other, directly or through others;
- a floor, or a unit named in FLOORS, that ARCHITECTURE.md's table does not show in its row.
Prints each break and exits 1 when there is one. bench/ and tests/ may use every floor; they are
not checked.
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
TABLE = ROOT / "docs/ARCHITECTURE.md"
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)
QT = re.compile(r"Q[A-Za-z]")
# The folders of the product; every .h and .cpp file in them, at any depth, is in a floor.
PRODUCT = ("app", "pane", "cli", "engine")

# Top to bottom: (floor, where its files lie, may include Qt, the floors it may use). A place is
# a folder ("engine/system/"), whose files directly in it are the floor's unless a floor names
# their unit, or a unit ("engine/errors": its header and its .cpp files, POSIX and Windows).
FLOORS = [
    ("programs", ["app/main", "cli/xml2html"], True,
     ["window", "pane widget", "pane document", "converter program", "conversion",
      "outputs and files", "system", "bottom"]),
    ("window", ["app/"], True,
     ["pane widget", "pane document", "conversion", "outputs and files", "system", "bottom"]),
    ("pane widget", ["pane/widget/", "pane/widget/panelayout", "pane/widget/panereadertext"], True,
     ["pane document"]),
    ("pane document", ["pane/document/"], False, []),
    ("converter program", ["cli/"], False, ["conversion", "outputs and files", "system", "bottom"]),
    ("conversion",
     ["engine/saxunit", "engine/SAX_handler", "engine/input", "engine/chunked", "engine/passwatch"],
     False, ["outputs and files", "system", "bottom"]),
    ("outputs and files",
     ["engine/textsink", "engine/text", "engine/pager", "engine/outputfile",
      "engine/blocktarget", "engine/filesource", "engine/seekableinput", "engine/replace"],
     False, ["system", "bottom"]),
    ("system", ["engine/system/"], False, ["bottom"]),
    ("bottom", ["engine/errors"], False, []),
]


def unit(path):
    """A file's unit: its folder and its name without the extension and the system suffix."""
    folder = path.parent.relative_to(ROOT).as_posix()
    return f"{folder}/{re.sub(r'_(win|posix)$', '', path.stem)}"


def floor_of(name):
    """The floor of a unit, or None."""
    for floor, places, _, _ in FLOORS:
        if name in places:
            return floor
    folder = name.rsplit("/", 1)[0] + "/"
    for floor, places, _, _ in FLOORS:
        if folder in places:
            return floor
    return None


def circles(uses):
    """The sets of two or more units that reach each other through their includes (Tarjan)."""
    index, low, stack, on_stack, found = {}, {}, [], set(), []

    def visit(node):
        index[node] = low[node] = len(index)
        stack.append(node)
        on_stack.add(node)
        for next_unit in sorted(uses.get(node, ())):
            if next_unit not in index:
                visit(next_unit)
                low[node] = min(low[node], low[next_unit])
            elif next_unit in on_stack:
                low[node] = min(low[node], index[next_unit])
        if low[node] == index[node]:
            group = set()
            while True:
                member = stack.pop()
                on_stack.discard(member)
                group.add(member)
                if member == node:
                    break
            if len(group) > 1:
                found.append(group)

    for node in sorted(uses):
        if node not in index:
            visit(node)
    return found


def table_rows():
    """ARCHITECTURE.md's floor table: floor -> the text of its row."""
    rows = {}
    for line in TABLE.read_text().splitlines():
        cells = [cell.strip() for cell in line.strip().strip("|").split("|")]
        if line.startswith("|") and len(cells) == 4:
            rows[cells[0]] = line
    return rows


def main():
    problems = []
    files = sorted(path for folder in PRODUCT for path in (ROOT / folder).rglob("*")
                   if path.suffix in (".h", ".cpp"))
    headers = {}  # header name -> its path
    for path in files:
        if path.suffix == ".h":
            if path.name in headers:
                problems.append(f"two headers named {path.name}: {headers[path.name]} and "
                                f"{path.relative_to(ROOT)}")
            headers[path.name] = path.relative_to(ROOT)
    floors = {floor: (qt, set(below)) for floor, _, qt, below in FLOORS}

    uses = {}  # unit -> the units it includes
    for path in files:
        own = unit(path)
        where = path.relative_to(ROOT)
        floor = floor_of(own)
        if floor is None:
            problems.append(f"{where}: in no floor (add it to FLOORS here and to the table of "
                            f"{TABLE.relative_to(ROOT)})")
            continue
        qt, below = floors[floor]
        for kind, name in INCLUDE.findall(path.read_text()):
            if kind == "<":
                if QT.match(name) and not qt:
                    problems.append(f"{where}: the {floor} floor includes Qt's <{name}>")
                continue
            if name not in headers:
                if not re.fullmatch(r"ui_\w+\.h", name):
                    problems.append(f"{where}: includes {name}, which is not in the tree")
                continue
            target = unit(ROOT / headers[name])
            target_floor = floor_of(target)
            if target_floor != floor and target_floor not in below:
                problems.append(f"{where}: the {floor} floor includes {name} of the "
                                f"{target_floor} floor")
            if target != own:
                uses.setdefault(own, set()).add(target)

    for group in circles(uses):
        problems.append("includes run in a circle: " + ", ".join(sorted(group)))

    rows = table_rows()
    for floor, places, _, _ in FLOORS:
        row = rows.get(floor)
        if row is None:
            problems.append(f"{TABLE.relative_to(ROOT)}: no row for the {floor} floor")
            continue
        for place in places:
            name = place.rstrip("/").rsplit("/", 1)[-1]
            if not re.search(rf"`({re.escape(place)}|{re.escape(name)})[`.]", row):
                problems.append(f"{TABLE.relative_to(ROOT)}: the {floor} row does not show "
                                f"{place}")

    for problem in problems:
        print(problem)
    if problems:
        sys.exit(1)
    print(f"includes: one way down {len(FLOORS)} floors, {len(files)} files")


if __name__ == "__main__":
    main()
