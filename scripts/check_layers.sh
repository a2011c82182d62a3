#!/usr/bin/env bash
# Include arrows between areas (runner/<Area>, platform/<module>, game, tools) against the layer
# order of the architecture: a lower layer reaches a higher one only through hooks installed at
# start-up, never by an include. The built-in library files (the routines and rows of one group of
# built-ins or built-in variables) reach every subsystem and are reached only through the rows Run
# registers at start-up, so they count as one top-layer area wherever their folder is. Prints every
# upward arrow with one include that makes it and every include cycle across areas; fails when the
# upward arrows or the largest cycle pass their ceiling (the ceilings only go down, to the goal) or
# when an area has no layer.
#   scripts/check_layers.sh
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
exec python3 - "$@" <<'EOF'
import collections, os, re, sys

LIBRARY = "runner built-in libraries"
LIBRARY_FILES = re.compile(r"runner/Function/Function_(?!Registry\.)\w+\.cpp$|runner/Variable/Variable_BuiltinTable[A-Z]\w*\.cpp$")

# Low to high; areas of one layer may include each other (a cycle among them still counts).
LAYERS = [
    # Operating-system stand-ins.
    ["platform/os"],
    ["platform/window", "platform/input", "platform/gfx", "platform/audio", "platform/net", "platform/http",
     "platform/dialogs", "platform/steam", "platform/skeleton"],
    # The engine's base library and the data-file layout.
    ["runner/Platform", "runner/Base"],
    # The runtime, low to high. Values, the collector and the errors they raise, code entries, the
    # objects and instances the collector walks, and the variables and member names they hold: these
    # reach each other, so they share a layer. The interpreter's entry points are declared here too.
    ["runner/Code", "runner/Object", "runner/Variable"],
    # Script lists and the error report; the function registry and argument readers.
    ["runner/Script", "runner/Function"],
    # The value containers, buffers and saved records, which built-ins fill through the registry;
    # the interpreter (bytecode loop, calls, the compiled code's runtime), which calls scripts and
    # built-ins.
    ["runner/Support", "runner/VM"],
    # Subsystems.
    ["runner/Room", "runner/Graphics", "runner/Shader", "runner/Buffer", "runner/IO", "runner/Sound",
     "runner/Sprite", "runner/Font", "runner/Particle", "runner/Path", "runner/Physics", "runner/Networking",
     "runner/Steam", "runner/TimeLine", "runner/Sequence", "runner/Background", "runner/Camera",
     "runner/Extension", "runner/Language", "runner/Option", "runner/Tags"],
    # The debugger, over the interpreter and the subsystems.
    ["runner/Debug"],
    # The frame loop, start-up and the loader: they install the hooks and register the built-in
    # libraries.
    ["runner/Run", "runner/Runner", LIBRARY],
    ["game", "tools"],
]
UPWARD_CEILING, UPWARD_GOAL = 0, 20
CYCLE_CEILING, CYCLE_GOAL = 3, 3

INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*"([^"]+)"', re.M)

def area(path):
    if LIBRARY_FILES.match(path):
        return LIBRARY
    parts = path.split("/")
    if parts[0] in ("runner", "platform") and len(parts) > 2:
        return parts[0] + "/" + parts[1]
    if parts[0] in ("game", "tools") and len(parts) > 1:
        return parts[0]
    return None

layer = {a: i for i, names in enumerate(LAYERS) for a in names}
arrows = collections.defaultdict(list)
unplaced = set()
for top in ("runner", "platform", "game", "tools"):
    for folder, _, files in os.walk(top):
        for name in sorted(files):
            if not name.endswith((".h", ".hpp", ".cpp", ".inc")):
                continue
            path = os.path.join(folder, name)
            source = area(path)
            if source is None:
                continue
            with open(path, encoding="utf-8", errors="replace") as f:
                text = f.read()
            for m in INCLUDE.finditer(text):
                target = area(m.group(1))
                if target is None or target == source:
                    continue
                for a in (source, target):
                    if a not in layer:
                        unplaced.add(a)
                arrows[(source, target)].append(path + " includes " + m.group(1))

failed = False
for a in sorted(unplaced):
    print("area without a layer: %s (place it in scripts/check_layers.sh)" % a)
    failed = True
if failed:
    sys.exit(1)

upward = sorted(p for p in arrows if layer[p[1]] > layer[p[0]])
for a, b in upward:
    print("upward %s -> %s: %d includes, e.g. %s" % (a, b, len(arrows[(a, b)]), arrows[(a, b)][0]))

# Strongly connected areas: every one of them reaches every other through includes.
graph = collections.defaultdict(set)
for a, b in arrows:
    graph[a].add(b)
index, low, stack, on_stack, cycles = {}, {}, [], set(), []
def visit(v):
    index[v] = low[v] = len(index)
    stack.append(v)
    on_stack.add(v)
    for w in sorted(graph[v]):
        if w not in index:
            visit(w)
            low[v] = min(low[v], low[w])
        elif w in on_stack:
            low[v] = min(low[v], index[w])
    if low[v] == index[v]:
        group = []
        while True:
            w = stack.pop()
            on_stack.discard(w)
            group.append(w)
            if w == v:
                break
        if len(group) > 1:
            cycles.append(sorted(group))
sys.setrecursionlimit(10000)
for v in sorted(set(graph) | {b for a, b in arrows}):
    if v not in index:
        visit(v)
for group in sorted(cycles, key=len, reverse=True):
    print("cycle of %d areas: %s" % (len(group), " ".join(group)))

largest = max((len(g) for g in cycles), default=0)
mutual = sum(1 for a, b in arrows if a < b and (b, a) in arrows)
print("layers: %d upward arrows (ceiling %d, goal %d); largest cycle %d areas (ceiling %d, goal %d); "
      "%d pairs of areas include each other" % (len(upward), UPWARD_CEILING, UPWARD_GOAL, largest, CYCLE_CEILING,
                                                CYCLE_GOAL, mutual))
if len(upward) > UPWARD_CEILING:
    print("more upward include arrows than the ceiling: reach down through a hook instead")
    failed = True
if largest > CYCLE_CEILING:
    print("an include cycle across more areas than the ceiling")
    failed = True
sys.exit(1 if failed else 0)
EOF
