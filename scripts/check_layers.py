#!/usr/bin/env python3
"""Checks the source tree's shape: every file of src/ includes only headers of its own folder or
of a folder of an earlier stage, no headers include each other in a loop, and no hand-written
source file (src/, tests/, bench/) is longer than 600 lines. Prints each breach on one line and
exits 1 when there is one."""
import os
import re
import sys

# The stages in the order data flows through them; a folder may include the ones before it.
STAGES = ["text", "io", "image", "field", "gfx", "font", "report", "settings", "layout", "export",
          "sheet", "app"]
# Generated tables and the built-in font's bitmap are not written by hand.
GENERATED = {"src/text/case_tables.cpp", "src/font/default_font_bitmap.cpp"}
MAX_LINES = 600
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def sources(root, top):
    for folder, _, files in os.walk(os.path.join(root, top)):
        for name in sorted(files):
            if name.endswith((".h", ".cpp")):
                path = os.path.join(folder, name)
                yield os.path.relpath(path, root)


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    breaches = []
    includes = {}
    for path in sources(root, "src"):
        stage = path.split(os.sep)[1]
        with open(os.path.join(root, path), encoding="utf-8") as f:
            lines = f.read().splitlines()
        includes[path] = []
        for number, line in enumerate(lines, 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            target = m.group(1)
            includes[path].append("src/" + target)
            other = target.split("/")[0]
            if other not in STAGES or stage not in STAGES:
                breaches.append(f"{path}:{number}: includes \"{target}\" of no known stage")
            elif STAGES.index(other) > STAGES.index(stage):
                breaches.append(f"{path}:{number}: {stage} includes \"{target}\" of the later "
                                f"stage {other}")
    # Header loops: a depth-first walk over header-to-header includes.
    state = {}

    def walk(header, trail):
        state[header] = "open"
        for target in includes.get(header, []):
            if not target.endswith(".h"):
                continue
            if state.get(target) == "open":
                loop = trail[trail.index(target):] + [target]
                breaches.append("include loop: " + " -> ".join(loop))
            elif target not in state:
                walk(target, trail + [target])
        state[header] = "done"

    for header in sorted(h for h in includes if h.endswith(".h")):
        if header not in state:
            walk(header, [header])
    for top in ("src", "tests", "bench"):
        for path in sources(root, top):
            if path in GENERATED:
                continue
            with open(os.path.join(root, path), encoding="utf-8") as f:
                count = sum(1 for _ in f)
            if count > MAX_LINES:
                breaches.append(f"{path}: {count} lines, more than {MAX_LINES}")
    for breach in breaches:
        print(breach)
    print(f"{len(includes)} files of src/ checked: {len(breaches)} breaches")
    return 1 if breaches else 0


if __name__ == "__main__":
    sys.exit(main())
