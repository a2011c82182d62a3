#!/usr/bin/env bash
# Include arrows between areas (runner/<Area>, platform/<module>, game, tools) against the layer
# order of the architecture: a lower layer reaches a higher one only through hooks installed at
# start-up, never by an include. A header counts with its source file: with the area of the source
# of the same name, and a function it declares that another area defines is an arrow to that area
# (a call in disguise). The built-in library files (the routines and rows of one group of built-ins
# or built-in variables, with their headers) reach every subsystem and are reached only through the
# rows Run registers at start-up, so they count as one top-layer area wherever their folder is.
# Box2D stays behind the checking layer in runner/Physics. Prints every upward arrow with one include
# or declaration that makes it and every include cycle across areas; fails when the upward arrows
# or the largest cycle pass their ceiling (the ceilings only go down, to the goal), when an area has
# no layer, or when Box2D is reached from outside runner/Physics.
#   scripts/check_layers.sh
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
# The declarations and definitions come from universal-ctags (scripts/packages.txt).
command -v ctags-universal >/dev/null || bash scripts/deps.sh
exec python3 - "$@" <<'EOF'
import collections, json, os, re, subprocess, sys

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
    # The runtime, low to high. Values, the collector, the errors they raise and the error report,
    # code entries, the objects and instances the collector walks, and the variables and member names
    # they hold: these reach each other, so they share a layer. The interpreter reaches down to them,
    # and they reach it through the entry points it installs at start-up.
    ["runner/Code", "runner/Object", "runner/Variable"],
    # Script lists and method values; the function registry and argument readers.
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
UPWARD_CEILING, UPWARD_GOAL = 0, 0
CYCLE_CEILING, CYCLE_GOAL = 3, 3

INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*"([^"]+)"', re.M)
BOX2D = re.compile(r'^[ \t]*#[ \t]*include[ \t]*[<"]box2d/', re.M)
BOX2D_HOME = "runner/Physics"
ENGINE = ("runner", "platform")
HEADER = (".h", ".hpp", ".inc")

def folder_area(path):
    if LIBRARY_FILES.match(path):
        return LIBRARY
    parts = path.split("/")
    if parts[0] in ENGINE and len(parts) > 2:
        return parts[0] + "/" + parts[1]
    if parts[0] in ("game", "tools") and len(parts) > 1:
        return parts[0]
    return None

texts = {}
for top in ENGINE + ("game", "tools"):
    for folder, _, files in os.walk(top):
        for name in sorted(files):
            if name.endswith((".cpp",) + HEADER):
                path = os.path.join(folder, name)
                with open(path, encoding="utf-8", errors="replace") as f:
                    texts[path] = f.read()

# Functions declared in an engine header and defined (not file-local) in an engine source.
tags = subprocess.run(["ctags-universal", "-R", "--languages=C++", "--langmap=C++:+.h.inc", "--kinds-C++=fp",
                       "--fields=+KSsZfE", "--output-format=json", "-f", "-"] + list(ENGINE),
                      capture_output=True, text=True, check=True).stdout
declared, defined = collections.defaultdict(set), collections.defaultdict(set)
for line in tags.splitlines():
    tag = json.loads(line)
    if tag.get("_type") != "tag" or tag.get("file") or tag["path"] not in texts:
        continue
    name = (tag["scope"] + "::" if tag.get("scope") else "") + tag["name"]
    if tag["kind"] == "prototype" and tag["path"].endswith(HEADER):
        declared[name].add(tag["path"])
    elif tag["kind"] == "function" and tag["path"].endswith(".cpp"):
        defined[name].add(tag["path"])

# A header counts with its source: the one of its name beside it (else the only one of that name in
# its tree), else the one area that defines everything it declares.
sources = collections.defaultdict(list)
for path in texts:
    if path.endswith(".cpp"):
        sources[(path.split("/")[0], os.path.splitext(os.path.basename(path))[0])].append(path)
definers = collections.defaultdict(set)
for name, headers in declared.items():
    for header in headers:
        definers[header] |= {folder_area(s) for s in defined.get(name, ())}
def area(path):
    if path.endswith(HEADER) and path.split("/")[0] in ENGINE:
        stem, folder = os.path.splitext(path)[0], os.path.dirname(path)
        found = sources.get((path.split("/")[0], os.path.basename(stem)), [])
        beside = [s for s in found if os.path.dirname(s) == folder]
        if beside or len(found) == 1:
            return folder_area((beside or found)[0])
        if len(definers[path]) == 1:
            return next(iter(definers[path]))
    return folder_area(path)

layer = {a: i for i, names in enumerate(LAYERS) for a in names}
arrows = collections.defaultdict(list)
unplaced = set()
def arrow(source, target, why):
    if target is None or target == source:
        return
    for a in (source, target):
        if a not in layer:
            unplaced.add(a)
    arrows[(source, target)].append(why)

for path, text in sorted(texts.items()):
    source = area(path)
    if source is None:
        continue
    for m in INCLUDE.finditer(text):
        arrow(source, area(m.group(1)), path + " includes " + m.group(1))
# A function declared in one area and defined in another is a call in disguise.
misplaced = 0
for name, headers in sorted(declared.items()):
    for header in sorted(headers):
        owners = {area(s): s for s in sorted(defined.get(name, ()))}
        if area(header) in owners:
            continue
        for owner, source in sorted(owners.items()):
            arrow(area(header), owner, "%s declares %s, defined in %s" % (header, name, source))
            if owner in layer and area(header) in layer and layer[owner] > layer[area(header)]:
                misplaced += 1

box2d = {p for p, text in texts.items() if BOX2D.search(text)}
grown = True
while grown:
    reach = {p for p, text in texts.items() if any(m.group(1) in box2d for m in INCLUDE.finditer(text))}
    grown = not reach <= box2d
    box2d |= reach

failed = False
for a in sorted(unplaced):
    print("area without a layer: %s (place it in scripts/check_layers.sh)" % a)
    failed = True
if failed:
    sys.exit(1)
for path in sorted(box2d):
    if not path.startswith(BOX2D_HOME + "/"):
        print("Box2D reached outside %s: %s" % (BOX2D_HOME, path))
        failed = True

upward = sorted(p for p in arrows if layer[p[1]] > layer[p[0]])
for a, b in upward:
    print("upward %s -> %s: %d arrows, e.g. %s" % (a, b, len(arrows[(a, b)]), arrows[(a, b)][0]))

# Strongly connected areas: every one of them reaches every other through includes and declarations.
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
      "%d pairs of areas include each other; %d functions declared in a lower area than the one that defines them"
      % (len(upward), UPWARD_CEILING, UPWARD_GOAL, largest, CYCLE_CEILING, CYCLE_GOAL, mutual, misplaced))
if len(upward) > UPWARD_CEILING:
    print("more upward arrows than the ceiling: reach up through a hook installed at start-up instead")
    failed = True
if largest > CYCLE_CEILING:
    print("an include cycle across more areas than the ceiling")
    failed = True
sys.exit(1 if failed else 0)
EOF
