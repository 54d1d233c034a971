#!/usr/bin/env python3
"""Checks that includes run one way.

- engine/ includes nothing of cli/ or app/, and no Qt header;
- the pane document (pane/document) includes no Qt header and nothing of
  the window, only itself and the standard library;
- errors.h, the error table, is the engine's bottom: it includes nothing of the engine;
- in engine/ and cli/, a file and its header are one unit, and no unit includes, directly or
  through others, one that includes it back. (The window's pane is one class whose parts lie in
  files of their own, which include its header: app/ is left out of this rule.)
Prints each break and exits 1 when there is one.
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
FOLDERS = ("engine", "engine/system", "cli", "pane/document", "pane/widget", "app")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)


def unit(path):
    """A file's unit: its folder and name without the extension and the system suffix."""
    folder = path.parent.relative_to(ROOT).as_posix()
    return f"{folder}/{re.sub(r'_(win|posix)$', '', path.stem)}"


def pane_text_files():
    """The files of the pane document, pane/document."""
    return {path.name for path in (ROOT / "pane/document").glob("*.[ch]*")}


def main():
    pure = pane_text_files()
    headers = {}  # header name -> its unit
    files = []
    for folder in FOLDERS:
        for path in sorted((ROOT / folder).glob("*.[ch]*")):
            if path.suffix in (".h", ".cpp"):
                files.append(path)
                if path.suffix == ".h":
                    headers.setdefault(path.name, unit(path))
    problems = []
    uses = {}  # unit -> units it includes
    for path in files:
        own = unit(path)
        where = path.relative_to(ROOT)
        for kind, name in INCLUDE.findall(path.read_text()):
            if kind == "<":
                if unit(path).startswith("engine/") and re.match(r"Q[A-Za-z]", name):
                    problems.append(f"{where}: the engine includes Qt's <{name}>")
                if path.parent.name == "document" and re.match(r"Q[A-Za-z]", name):
                    problems.append(f"{where}: the pane text includes Qt's <{name}>")
                continue
            if path.parent.name == "document" and name not in pure:
                problems.append(f"{where}: the pane text includes {name}")
            target = headers.get(name)
            if target is None:
                continue  # a generated header (ui_*.h) or one of the tests'
            if unit(path).startswith("engine/") and not target.startswith("engine/"):
                problems.append(f"{where}: the engine includes {target}'s {name}")
            if path.name == "errors.h":
                problems.append(f"{where}: the error table includes {name}")
            if target != own and path.parent.name not in ("widget", "app"):
                uses.setdefault(own, set()).add(target)

    # A unit that reaches itself again through its includes.
    state = {}

    def visit(node, trail):
        state[node] = "open"
        for next_unit in sorted(uses.get(node, ())):
            if state.get(next_unit) == "open":
                loop = trail[trail.index(next_unit):] + [next_unit]
                problems.append("includes run in a circle: " + " -> ".join(loop))
            elif next_unit not in state:
                visit(next_unit, trail + [next_unit])
        state[node] = "done"

    for node in sorted(uses):
        if node not in state:
            visit(node, [node])

    for problem in problems:
        print(problem)
    if problems:
        sys.exit(1)
    print(f"includes: one way, {len(files)} files")


if __name__ == "__main__":
    main()
