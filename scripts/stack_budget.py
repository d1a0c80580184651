#!/usr/bin/env python3
"""Deepest stack of each exported call, from GCC's call-graph files.

The library's objects are built with -fstack-usage -fcallgraph-info=su (the
build does it for GCC), then: stack_budget.py [--quiet] OBJECT_DIR [LIMIT].
Prints the exported calls whose deepest chain of library frames is largest;
with LIMIT, exits 1 when any exceeds it (--quiet: prints only then). Frames
of the C library are not counted: they are small and not ours to budget. A
call through a pointer is not followed; the library makes none.
"""
import pathlib
import re
import sys

NODE = re.compile(r'node: \{ title: "([^"]+)" label: "([^"]*)"')
EDGE = re.compile(r'edge: \{ sourcename: "([^"]+)" targetname: "([^"]+)"')
BYTES = re.compile(r'\\n(\d+) bytes')


def load(build):
    frames, names, calls = {}, {}, {}
    for ci in pathlib.Path(build).rglob("*.ci"):
        if "CompilerId" in str(ci):
            continue
        for line in ci.read_text(errors="replace").splitlines():
            if m := NODE.match(line):
                title, label = m.groups()
                key = title.split(":")[-1]
                if b := BYTES.search(label):
                    frames[key] = int(b.group(1))
                    names[key] = label.split("\\n")[0]
            elif m := EDGE.match(line):
                src, dst = (t.split(":")[-1] for t in m.groups())
                calls.setdefault(src, set()).add(dst)
    return frames, names, calls


def deepest(fn, frames, calls, memo, active):
    if fn in memo:
        return memo[fn]
    if fn not in frames or fn in active:
        return 0
    active.add(fn)
    below = max((deepest(c, frames, calls, memo, active) for c in calls.get(fn, ())), default=0)
    active.discard(fn)
    memo[fn] = frames[fn] + below
    return memo[fn]


def exported(header):
    text = pathlib.Path(header).read_text()
    return set(re.findall(r"QUARN_API\s+[^;(]*?\b(\w+)\s*\(", text))


def main():
    args = sys.argv[1:]
    quiet = bool(args) and args[0] == "--quiet"
    if quiet:
        args = args[1:]
    build = args[0]
    limit = int(args[1]) if len(args) > 1 else None
    root = pathlib.Path(__file__).resolve().parent.parent
    frames, names, calls = load(build)
    api = exported(root / "include" / "quarn.h")
    memo = {}
    rows = sorted(((deepest(f, frames, calls, memo, set()), f) for f in api if f in frames), reverse=True)
    over = [fn for total, fn in rows if limit is not None and total > limit]
    if not rows:
        print(f"stack_budget: no call-graph files under {build}", file=sys.stderr)
        return 1
    if not quiet or over:
        for total, fn in rows[:12]:
            print(f"{total:8d}  {fn}")
    if limit is not None:
        if over:
            print(f"over the budget of {limit} bytes: {', '.join(over)}", file=sys.stderr)
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
