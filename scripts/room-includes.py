#!/usr/bin/env python3
"""Every quoted include of the program names the room its header lives in, and no two rooms
(nor two files) include each other, directly or round a longer loop."""
import os
import re
import sys

src = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else 'src')
cli = os.path.join(src, 'cli')
include = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def room_of(path):
    rel = os.path.relpath(path, src).split(os.sep)
    return 'cli/' + rel[1] if rel[0] == 'cli' and len(rel) > 2 else rel[0]


def resolve(name):
    for root in (cli, src):
        candidate = os.path.join(root, name)
        if os.path.isfile(candidate):
            return candidate
    return None


faults = []
rooms, files = {}, {}
for folder, _, names in os.walk(src):
    for name in names:
        if not name.endswith(('.h', '.cpp')):
            continue
        path = os.path.join(folder, name)
        here = room_of(path)
        with open(path, encoding='utf-8') as f:
            text = f.read()
        for included in include.findall(text):
            target = resolve(included)
            if target is None:
                faults.append(f'{os.path.relpath(path, src)}: "{included}" names no room')
                continue
            files.setdefault(path, set()).add(target)
            there = room_of(target)
            if there != here:
                rooms.setdefault(here, set()).add(there)


def loops(graph):
    """Each loop found, as the path round it."""
    found, state = [], {}

    def visit(node, trail):
        state[node] = 1
        for nxt in sorted(graph.get(node, ())):
            if state.get(nxt) == 1:
                found.append(trail[trail.index(nxt):] + [nxt])
            elif nxt not in state:
                visit(nxt, trail + [nxt])
        state[node] = 2

    for node in sorted(graph):
        if node not in state:
            visit(node, [node])
    return found


def stem(path):  # a file and its header are one unit
    return os.path.splitext(path)[0]


units = {}
for path, targets in files.items():
    for target in targets:
        if stem(target) != stem(path):
            units.setdefault(stem(path), set()).add(stem(target))
for loop in loops(rooms):
    faults.append('rooms include each other: ' + ' -> '.join(loop))
for loop in loops(units):
    faults.append('files include each other: ' +
                  ' -> '.join(os.path.relpath(p, src) for p in loop))
for fault in faults:
    print(fault)
sys.exit(1 if faults else 0)
