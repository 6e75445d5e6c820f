#!/usr/bin/env python3
"""Checks the editor's layers from its #include lines and its programs.

core <- usb <- protocol <- features <- units <- (ui, cli) <- shell: a file may
include its own folder and the layers below it. A feature's logic sits in its
folder, its windows in the folder's ui/ (the information window's web view in
looks/web/); the feature folders may include each other's logic, but never in
a circle. Up to the units, and in cli/, no file includes a header of Qt
Widgets or Qt Gui; only shell knows the main window.

  check_layers.py EDITOR_DIR [--gui-headers DIR ...] [--no-gui PROGRAM ...]

--gui-headers names the include folders of Qt Widgets and Qt Gui, whose
headers the logic must not include; --no-gui names built programs that must
not link either library (the command line and its tests). Prints every breach
and exits 1 when there is one.
"""
import argparse
import re
import subprocess
import sys
from pathlib import Path

LAYERS = {"core": 0, "usb": 1, "protocol": 2, "units": 4, "cli": 5, "shell": 6}
FEATURES = {"library", "params", "config", "ir", "firmware", "updates", "console", "looks", "presets"}
UI = 5  # a feature's ui/ (or web/) folder, and placement: beside cli, never seen by it
WINDOW_FOLDERS = {"ui", "web"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z_]+(?:/[a-z_]+)*)/[^"/]+"', re.MULTILINE)
SYSTEM_INCLUDE = re.compile(r'^\s*#\s*include\s+<(?:Qt(?:Widgets|Gui)/)?([A-Za-z]+)>', re.MULTILINE)


def place(parts):
    """(rank, layer name) of a folder given as path parts below editor/."""
    top = parts[0]
    if top == "placement" or (top in FEATURES and len(parts) > 1 and parts[1] in WINDOW_FOLDERS):
        return UI, "ui"
    if top in FEATURES:
        return 3, top
    if top in LAYERS:
        return LAYERS[top], top
    return None, top


def cycle(edges):
    """One circle of the graph as a list of folders, or None."""
    state = {}

    def visit(node, path):
        state[node] = "open"
        for nxt in sorted(edges.get(node, ())):
            if state.get(nxt) == "open":
                return path[path.index(nxt):] + [nxt]
            if nxt not in state:
                found = visit(nxt, path + [nxt])
                if found:
                    return found
        state[node] = "done"
        return None

    for node in sorted(edges):
        if node not in state:
            found = visit(node, [node])
            if found:
                return found
    return None


def gui_header_names(folders):
    names = set()
    for folder in folders:
        names.update(p.name for p in Path(folder).iterdir() if p.name[:1] == "Q" and "." not in p.name)
    return names


def check_sources(editor, gui_headers):
    breaches = []
    edges = {}
    for path in sorted(editor.rglob("*.[ch]*")):
        if path.suffix not in (".h", ".cpp"):
            continue
        where = path.relative_to(editor)
        parts = where.parts[:-1]
        if not parts:
            continue  # main.cpp
        rank, layer = place(parts)
        if rank is None:
            breaches.append(f"{where}: folder {parts[0]} belongs to no layer")
            continue
        text = path.read_text(encoding="utf-8")
        if "tform_main.h" in text and layer != "shell":
            breaches.append(f"{where}: only shell/ knows the main window")
        if rank < UI or layer == "cli":
            for header in SYSTEM_INCLUDE.findall(text):
                if header in gui_headers:
                    breaches.append(f"{where}: {layer} includes <{header}> of Qt Widgets or Qt Gui")
        for used in INCLUDE.findall(text):
            used_rank, used_layer = place(used.split("/"))
            if used_rank is None or (used_layer == layer and used_layer != "ui"):
                continue
            if used_rank > rank or (used_rank == rank == UI and layer != used_layer):
                breaches.append(f"{where}: {layer} includes {used}, a layer above or beside it")
            elif used_layer in FEATURES and layer in FEATURES:
                edges.setdefault(layer, set()).add(used_layer)
    circle = cycle(edges)
    if circle:
        breaches.append("the features include each other in a circle: " + " -> ".join(circle))
    return breaches


def check_programs(programs):
    breaches = []
    for program in programs:
        dynamic = subprocess.run(["readelf", "-d", program], capture_output=True, text=True,
                                 check=True).stdout
        for library in ("libQt6Widgets", "libQt6Gui"):
            if library in dynamic:
                breaches.append(f"{program} links {library}")
    return breaches


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("editor", nargs="?", type=Path, default=Path(__file__).parents[2] / "editor")
    parser.add_argument("--gui-headers", nargs="*", default=[])
    parser.add_argument("--no-gui", nargs="*", default=[])
    args = parser.parse_args()
    breaches = check_sources(args.editor, gui_header_names(args.gui_headers))
    breaches += check_programs(args.no_gui)
    for breach in breaches:
        print(breach)
    return 1 if breaches else 0


if __name__ == "__main__":
    sys.exit(main())
