#!/usr/bin/env python3
"""Groups the headers of the header pass (cmake/Kolm.cmake, kolm_header_check)
so that each group shares one precompiled header of what every one of its
members includes anyway, itself or through the tree headers it includes: the
outside headers (<...>: the standard library, GoogleTest, ...) and the tree
headers ("...": other modules' faces, the foundation's types).

A lone header's compile is mostly the parsing of those. The precompiled set
given to a header is always a subset of its own include closure, so the pass
still proves what it proves: a member that leans on an includer for a tree
header or an outside header that its own includes do not bring fails as it
would alone, even when the precompiled set of another group holds it.
What the groups do not see: a header that uses a name above the include that
brings it (the precompiled set comes before the header's own text), and a
header whose meaning depends on a macro that an includer defines before
including it (a precompiled tree header is parsed without it).

Only headers whose compile settings agree share a precompiled header (the
settings key each header comes with: the include folders and definitions of
its owning module), since the set is parsed with the settings of its members.

The groups: first the outside headers, as exact sets. Each header takes the
largest set that at least <min group> headers name exactly and that its own
set holds whole. Then the headers of one such set are split into parts, each
with its own precompiled header of the set and the tree headers that all the
part's members include: parts start as the headers of one folder and are
merged while a cost estimate (parsing a tree line in a member, building a
precompiled header) says that saves time.

Includes inside #if blocks are left out (a header's closure is never larger
than what it includes); a quoted include is looked up from the root, then
beside the including file.

Usage: header_groups.py <root> <output .cmake> <min group> <list file>
The list file holds one line per header: <settings key><TAB><header>.
Writes, for CMake to include:
  set(kolm_hc_groups 0 1 ...)
  set(kolm_hc_group_<i>_pch <string> <vector> ... [["engine/x/A.h"]] ...)
  set(kolm_hc_group_<i>_headers a.h b.h ...)
  set(kolm_hc_plain_headers ...)   # no precompiled set
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
IF = re.compile(r'^\s*#\s*if')
ENDIF = re.compile(r'^\s*#\s*endif')

# Cost estimate, in seconds of one CPU (fitted on the pass's own compile
# times): a tree line parsed in a member, an outside header a member parses
# itself, and a precompiled header (its fixed cost, per outside header, per
# tree line).
LINE = 5e-5
OUTSIDE = 0.11
PCH_BASE = 0.15
PCH_OUTSIDE = 0.07
PCH_LINE = 8e-5


def scan(path):
    """(quoted, angled, lines): the includes of one file outside #if blocks,
    and its length in lines."""
    quoted, angled = [], []
    depth = 0
    lines = 0
    try:
        with open(path, encoding='utf-8', errors='replace') as f:
            for line in f:
                lines += 1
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
    return quoted, angled, lines


class Tree:
    """The include graph of the tree's headers, read once."""

    def __init__(self, root):
        self.root = root
        self.files = {}     # path -> (tree includes, outside includes, lines)
        self.closures = {}  # path -> (tree headers, outside headers)
        self.order = {}     # path -> position in an order where includes come first

    def read(self, path):
        if path not in self.files:
            quoted, angled, lines = scan(path)
            tree = []
            for name in quoted:
                for base in (self.root, os.path.dirname(path)):
                    candidate = os.path.normpath(os.path.join(base, name))
                    if os.path.isfile(candidate):
                        tree.append(candidate)
                        break
            self.files[path] = (tree, set(angled), lines)
        return self.files[path]

    def closure(self, path):
        """(tree headers, outside headers) that path includes, itself or
        through tree headers; path itself is not among them."""
        if path in self.closures:
            return self.closures[path]
        tree, outside = set(), set()
        stack, seen = [path], {path}
        while stack:
            current = stack.pop()
            includes, angled, _ = self.read(current)
            outside |= angled
            for child in includes:
                if child not in seen:
                    seen.add(child)
                    tree.add(child)
                    stack.append(child)
        self.closures[path] = (frozenset(tree), frozenset(outside))
        return self.closures[path]

    def lines(self, paths):
        return sum(self.read(p)[2] for p in paths)

    def position(self, path, visiting=()):
        """A depth-first finishing order: a header comes after what it includes."""
        if path not in self.order:
            visiting = visiting + (path,)
            for child in self.read(path)[0]:
                if child not in visiting:
                    self.position(child, visiting)
            self.order[path] = len(self.order)
        return self.order[path]


def outside_candidates(sets, min_group):
    """Each header's outside set for its precompiled header (or None): the
    largest exact set of at least min_group headers that its own set holds."""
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
            return assigned
        candidates = kept


class Part:
    """Headers sharing one outside set, with the tree headers all of them include."""

    def __init__(self, headers, common, total):
        self.headers = headers  # sorted list
        self.common = common    # frozenset of tree headers every member includes
        self.total = total      # tree lines the members include, summed

    def cost(self, outside, common_lines):
        return (PCH_BASE + PCH_OUTSIDE * len(outside) + PCH_LINE * common_lines
                + LINE * (self.total - len(self.headers) * common_lines))


def split(tree, paths, headers, outside, min_group):
    """Parts of the headers that share one outside set (see the module doc)."""
    folders = {}
    for h in headers:
        folders.setdefault(os.path.dirname(h), []).append(h)
    parts = []
    for members in folders.values():
        common = None
        total = 0
        for h in members:
            closure = tree.closure(paths[h])[0]
            common = closure if common is None else common & closure
            total += tree.lines(closure)
        parts.append(Part(sorted(members), common, total))
    lines = {}

    def common_lines(common):
        if common not in lines:
            lines[common] = tree.lines(common)
        return lines[common]

    def cost(part):
        return part.cost(outside, common_lines(part.common))

    # Merge the pair that saves the most, until no merge saves anything.
    while len(parts) > 1:
        best = None
        for i in range(len(parts)):
            for j in range(i + 1, len(parts)):
                a, b = parts[i], parts[j]
                merged = Part(a.headers + b.headers, a.common & b.common, a.total + b.total)
                saving = cost(a) + cost(b) - cost(merged)
                key = (saving, -i, -j)
                if saving > 0 and (best is None or key > best[0]):
                    best = (key, i, j, merged)
        if best is None:
            break
        _, i, j, merged = best
        merged.headers.sort()
        parts = [p for k, p in enumerate(parts) if k not in (i, j)] + [merged]
    result = []
    for part in parts:
        if not outside:
            # Tree headers alone: worth a precompiled header only where it
            # saves more than it costs, and for min_group headers or more.
            plain = LINE * part.total
            if not part.common or len(part.headers) < min_group or cost(part) >= plain:
                result.append((None, part.headers))
                continue
        result.append((part.common, part.headers))
    return result


def main():
    root, out, min_group, listing = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
    keys = {}
    with open(listing, encoding='utf-8') as f:
        for line in f:
            line = line.rstrip('\n')
            if line:
                key, header = line.split('\t', 1)
                keys[header] = key
    tree = Tree(root)
    paths = {h: os.path.normpath(os.path.join(root, h)) for h in keys}

    groups = []  # (outside set, tree set, headers)
    plain = []
    for key in sorted(set(keys.values())):
        headers = sorted(h for h in keys if keys[h] == key)
        sets = {h: tree.closure(paths[h])[1] for h in headers}
        assigned = outside_candidates(sets, min_group)
        by_outside = {}
        for h in headers:
            by_outside.setdefault(assigned[h] or frozenset(), []).append(h)
        for outside, members in by_outside.items():
            for common, part in split(tree, paths, members, outside, min_group):
                if common is None and not outside:
                    plain.extend(part)
                else:
                    groups.append((outside, common or frozenset(), part))

    groups.sort(key=lambda g: (-len(g[2]), sorted(g[0]), g[2]))
    lines = ['# Written by scripts/header_groups.py at configure time.']
    lines.append('set(kolm_hc_groups %s)' % ' '.join(str(i) for i in range(len(groups))))
    for i, (outside, common, members) in enumerate(groups):
        names = ['<%s>' % n for n in sorted(outside)]
        # Tree headers after the outside ones, each after what it includes,
        # named from the root as the members name them.
        for p in sorted(common):
            tree.position(p)
        for p in sorted(common, key=tree.position):
            names.append('[["%s"]]' % os.path.relpath(p, root).replace(os.sep, '/'))
        lines.append('set(kolm_hc_group_%d_pch %s)' % (i, ' '.join(names)))
        lines.append('set(kolm_hc_group_%d_headers %s)' % (i, ' '.join(members)))
    lines.append('set(kolm_hc_plain_headers %s)' % ' '.join(sorted(plain)))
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
