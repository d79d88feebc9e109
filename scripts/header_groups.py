#!/usr/bin/env python3
"""Groups the headers of the header pass (cmake/Kolm.cmake, kolm_header_check)
by the outside headers (<...>: the standard library, GoogleTest, ...) that
each one includes, itself or through the tree headers it includes.

Compiling a header alone costs mostly the parsing of those outside headers
(nine tenths of the lines). A group shares one precompiled header of outside
headers that every one of its members includes anyway, so that the pass
still proves what it proves: a member that leans on an includer for a tree
header or for an outside header its own includes do not bring fails as it
would alone. A precompiled set is given only to headers whose own includes
name every header of the set.

Includes inside #if blocks are left out (a header's set is never larger than
what it includes); a quoted include is looked up from the root, then beside
the including file.

Usage: header_groups.py <root> <output .cmake> <min group> <header> ...
Writes, for CMake to include:
  set(kolm_hc_groups 0 1 ...)
  set(kolm_hc_group_<i>_pch <string> <vector> ...)
  set(kolm_hc_group_<i>_headers a.h b.h ...)
  set(kolm_hc_plain_headers ...)   # no precompiled set
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
IF = re.compile(r'^\s*#\s*if')
ENDIF = re.compile(r'^\s*#\s*endif')


def scan(path):
    """(quoted, angled): the includes of one file outside #if blocks."""
    quoted, angled = [], []
    depth = 0
    try:
        with open(path, encoding='utf-8', errors='replace') as f:
            for line in f:
                if IF.match(line):
                    depth += 1
                elif ENDIF.match(line):
                    depth = max(0, depth - 1)
                elif depth == 0:
                    m = INCLUDE.match(line)
                    if m:
                        (quoted if m.group(1) == '"' else angled).append(m.group(2))
    except OSError:
        pass
    return quoted, angled


def main():
    root, out, min_group = sys.argv[1], sys.argv[2], int(sys.argv[3])
    headers = sys.argv[4:]
    cache = {}

    def outside(path, seen):
        """The outside headers that path names, itself or through tree headers."""
        if path in cache:
            return cache[path]
        if path in seen:
            return set()
        seen.add(path)
        quoted, angled = scan(path)
        found = set(angled)
        for name in quoted:
            for base in (root, os.path.dirname(path)):
                candidate = os.path.normpath(os.path.join(base, name))
                if os.path.isfile(candidate):
                    found |= outside(candidate, seen)
                    break
        cache[path] = found
        return found

    sets = {h: frozenset(outside(os.path.normpath(os.path.join(root, h)), set())) for h in headers}
    # Candidate sets: the exact sets of at least min_group headers. Each
    # header takes the largest candidate it includes whole; a candidate that
    # ends up with fewer than min_group members is dropped, and its members
    # look again, until nothing changes.
    counts = {}
    for s in sets.values():
        if s:
            counts[s] = counts.get(s, 0) + 1
    candidates = {s for s, n in counts.items() if n >= min_group}
    while True:
        assigned = {}
        for h, s in sets.items():
            best = None
            for c in candidates:
                if c <= s and (best is None or (len(c), sorted(c)) > (len(best), sorted(best))):
                    best = c
            assigned[h] = best
        members = {}
        for h, c in assigned.items():
            if c is not None:
                members.setdefault(c, []).append(h)
        kept = {c for c, m in members.items() if len(m) >= min_group}
        if kept == candidates:
            break
        candidates = kept

    groups = sorted(members.items(), key=lambda item: (-len(item[1]), sorted(item[0])))
    lines = ['# Written by scripts/header_groups.py at configure time.']
    lines.append('set(kolm_hc_groups %s)' % ' '.join(str(i) for i in range(len(groups))))
    for i, (c, m) in enumerate(groups):
        lines.append('set(kolm_hc_group_%d_pch %s)' % (i, ' '.join('<%s>' % n for n in sorted(c))))
        lines.append('set(kolm_hc_group_%d_headers %s)' % (i, ' '.join(sorted(m))))
    plain = sorted(h for h, c in assigned.items() if c is None)
    lines.append('set(kolm_hc_plain_headers %s)' % ' '.join(plain))
    text = '\n'.join(lines) + '\n'
    old = None
    if os.path.exists(out):
        with open(out, encoding='utf-8') as f:
            old = f.read()
    if old != text:
        with open(out, 'w', encoding='utf-8') as f:
            f.write(text)


if __name__ == '__main__':
    main()
