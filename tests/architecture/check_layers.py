#!/usr/bin/env python3
"""Checks the editor's layers from its #include lines.

core <- usb <- protocol <- features <- shell: a file may include its own
folder and the layers below it; the feature folders may include each other,
but never in a circle; only shell knows the main window. A feature's windows
live in its ui/ folder: only windows and shell include them, never the logic.
Prints every breach and exits 1 when there is one.
"""
import re
import sys
from pathlib import Path

LAYERS = {"core": 0, "usb": 1, "protocol": 2, "shell": 4}
FEATURES = {"library", "params", "config", "ir", "firmware", "updates", "console", "looks", "presets",
            "placement"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z_]+)/[^"]+"', re.MULTILINE)
WINDOW_INCLUDE = re.compile(r'^\s*#\s*include\s+"(?:[a-z_]+/)?ui/[^"]+"', re.MULTILINE)


def rank(folder):
    return 3 if folder in FEATURES else LAYERS.get(folder)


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


def main(editor):
    breaches = []
    edges = {}
    for path in sorted([*editor.glob("*/*.[ch]*"), *editor.glob("*/ui/*.[ch]*")]):
        window = path.parent.name == "ui"
        folder = path.parent.parent.name if window else path.parent.name
        if rank(folder) is None:
            breaches.append(f"{path.relative_to(editor)}: folder {folder} belongs to no layer")
            continue
        text = path.read_text(encoding="utf-8")
        if "tform_main.h" in text and folder != "shell":
            breaches.append(f"{path.relative_to(editor)}: only shell/ knows the main window")
        if not window and folder != "shell" and WINDOW_INCLUDE.search(text):
            breaches.append(f"{path.relative_to(editor)}: logic includes a window of a ui/ folder")
        for used in INCLUDE.findall(text):
            if used == folder or rank(used) is None:
                continue
            if rank(used) > rank(folder):
                breaches.append(f"{path.relative_to(editor)}: {folder} includes {used}, a layer above it")
            elif used in FEATURES and folder in FEATURES:
                edges.setdefault(folder, set()).add(used)
    circle = cycle(edges)
    if circle:
        breaches.append("the features include each other in a circle: " + " -> ".join(circle))
    for breach in breaches:
        print(breach)
    return 1 if breaches else 0


if __name__ == "__main__":
    sys.exit(main(Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).parents[2] / "editor")))
