#!/usr/bin/env python3
"""Checks that the include graph follows the declared module graph.

Usage: check_layers.py --modules <manifest> --root <tree root>

The manifest (written by CMake, see kolm_write_module_manifest in
cmake/Kolm.cmake) has one line per module:

    target<TAB>folder<TAB>public deps<TAB>private deps

with the folder relative to the tree root and the deps separated by spaces;
blank lines and lines starting with '#' are skipped. Deps that are not modules
of the manifest (Threads::Threads, ZLIB::ZLIB, ...) are ignored.

A file belongs to the module whose folder is the longest prefix of its path,
so a module folder nested in another one is not part of its parent. A file of
module M may include the files of M and of every module M is allowed to see:
its direct deps (public and private) and, recursively, the public deps of
every module it is allowed to see. Quoted includes are resolved against the
tree root first, then against the including file's folder; one that resolves
to nothing in the tree (a system or outside header) is not checked, one that
resolves to a tree file outside every module folder is an error.

Also fails on a cycle among the declared deps and on a cycle in the
module-level include graph. Prints one line per problem and exits 1; exits 0
with a one-line summary when the tree is clean, 2 on a bad command line or
manifest.
"""

import argparse
import os
import re
import sys

SOURCE_EXTENSIONS = ('.h', '.hpp', '.inl', '.cpp', '.c')
INCLUDE_RE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*"([^"\n]+)"', re.MULTILINE)
# Comments, and the string and character literals that may hold comment marks.
TOKEN_RE = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.DOTALL)


class ManifestError(Exception):
    pass


class Module:
    def __init__(self, name, folder, public, private):
        self.name = name
        self.folder = folder
        self.public = public
        self.private = private

    def label(self):
        return '%s (%s)' % (self.name, self.folder)


def norm_folder(folder):
    folder = folder.replace('\\', '/').strip()
    folder = os.path.normpath(folder).replace(os.sep, '/')
    if folder.startswith('../') or folder == '..' or os.path.isabs(folder):
        return None
    return folder


def read_manifest(path):
    try:
        with open(path, encoding='utf-8') as f:
            lines = f.read().splitlines()
    except OSError as e:
        raise ManifestError('cannot read the module manifest: %s' % e)
    modules = {}
    by_folder = {}
    for number, line in enumerate(lines, 1):
        if not line.strip() or line.lstrip().startswith('#'):
            continue
        fields = line.split('\t')
        if len(fields) < 2 or len(fields) > 4 or not fields[0].strip():
            raise ManifestError('%s:%d: expected target<TAB>folder<TAB>public deps<TAB>private deps'
                                % (path, number))
        fields += [''] * (4 - len(fields))
        name = fields[0].strip()
        folder = norm_folder(fields[1])
        if not folder:
            raise ManifestError('%s:%d: module %s: folder "%s" is not inside the tree'
                                % (path, number, name, fields[1]))
        if name in modules:
            raise ManifestError('%s:%d: module %s is listed twice' % (path, number, name))
        if folder in by_folder:
            raise ManifestError('%s:%d: modules %s and %s share the folder %s'
                                % (path, number, by_folder[folder], name, folder))
        modules[name] = Module(name, folder, fields[2].split(), fields[3].split())
        by_folder[folder] = name
    # Only deps on modules count.
    for m in modules.values():
        m.public = dedupe(d for d in m.public if d in modules)
        m.private = dedupe(d for d in m.private if d in modules and d not in m.public)
    return modules


def dedupe(items):
    seen = []
    for i in items:
        if i not in seen:
            seen.append(i)
    return seen


def allowed_modules(modules):
    """allowed[M]: M's direct deps plus, recursively, the public deps of each."""
    allowed = {}
    for m in modules.values():
        seen = set()
        stack = list(m.public) + list(m.private)
        while stack:
            d = stack.pop()
            if d in seen:
                continue
            seen.add(d)
            stack.extend(modules[d].public)
        allowed[m.name] = seen
    return allowed


def find_cycles(nodes, edges):
    """(cycle, component) per strongly connected component that has a cycle:
    a shortest cycle through its first node (first node repeated last) and
    every node of the component, in the order of nodes."""
    index = {}
    low = {}
    on_stack = set()
    stack = []
    components = []
    counter = [0]

    # Iterative Tarjan: the include graph of a big tree would not recurse far,
    # but the interpreter's recursion limit is no business of ours.
    for root in nodes:
        if root in index:
            continue
        work = [(root, iter(edges.get(root, ())))]
        index[root] = low[root] = counter[0]
        counter[0] += 1
        stack.append(root)
        on_stack.add(root)
        while work:
            node, it = work[-1]
            advanced = False
            for nxt in it:
                if nxt not in index:
                    index[nxt] = low[nxt] = counter[0]
                    counter[0] += 1
                    stack.append(nxt)
                    on_stack.add(nxt)
                    work.append((nxt, iter(edges.get(nxt, ()))))
                    advanced = True
                    break
                if nxt in on_stack:
                    low[node] = min(low[node], index[nxt])
            if advanced:
                continue
            work.pop()
            if work:
                parent = work[-1][0]
                low[parent] = min(low[parent], low[node])
            if low[node] == index[node]:
                component = []
                while True:
                    n = stack.pop()
                    on_stack.discard(n)
                    component.append(n)
                    if n == node:
                        break
                components.append(component)

    order = {n: i for i, n in enumerate(nodes)}
    cycles = []
    for component in components:
        members = set(component)
        start = min(component, key=order.get)
        if len(component) == 1 and start not in edges.get(start, ()):
            continue
        cycles.append((shortest_cycle(start, members, edges), sorted(component, key=order.get)))
    cycles.sort(key=lambda c: order[c[0][0]])
    return cycles


def describe_cycle(cycle, component):
    """The cycle's path; a component holds more cycles, so name all of it."""
    text = ' -> '.join(cycle)
    if len(component) > len(cycle) - 1:
        text += ' (one of the cycles among %s)' % ', '.join(component)
    return text


def shortest_cycle(start, members, edges):
    """A shortest path from start back to start inside one component."""
    previous = {}
    frontier = [start]
    while frontier:
        following = []
        for node in frontier:
            for nxt in edges.get(node, ()):
                if nxt not in members:
                    continue
                if nxt == start:
                    path = [node]
                    while path[-1] != start:
                        path.append(previous[path[-1]])
                    path.reverse()
                    return path + [start]
                if nxt not in previous:
                    previous[nxt] = node
                    following.append(nxt)
        frontier = following
    return [start, start]


def source_files(root, modules):
    """(relative path, owner) of every source file in a module folder; a
    nested module folder is walked as its own module."""
    folders = {m.folder: m.name for m in modules.values()}
    found = []
    for folder in sorted(folders):
        top = root if folder == '.' else os.path.join(root, folder)
        for dirpath, dirnames, filenames in os.walk(top):
            rel_dir = os.path.relpath(dirpath, root).replace(os.sep, '/')
            kept = []
            for d in sorted(dirnames):
                sub = d if rel_dir == '.' else rel_dir + '/' + d
                if d.startswith('.') or sub in folders:
                    continue
                kept.append(d)
            dirnames[:] = kept
            for name in sorted(filenames):
                if name.endswith(SOURCE_EXTENSIONS):
                    rel = name if rel_dir == '.' else rel_dir + '/' + name
                    found.append((rel, folders[folder]))
    return found


def owner_of(rel, folders):
    """The module whose folder is the longest prefix of rel, or None."""
    path = rel
    while True:
        if path in folders:
            return folders[path]
        if '/' not in path:
            return folders.get('.')
        path = path.rsplit('/', 1)[0]


def includes_of(text):
    """(line, header) of every quoted include outside comments."""
    def blank(match):
        token = match.group(0)
        if token[0] != '/':
            return token
        return '\n' * token.count('\n')
    text = TOKEN_RE.sub(blank, text)
    result = []
    for match in INCLUDE_RE.finditer(text):
        line = text.count('\n', 0, match.start()) + 1
        result.append((line, match.group(1)))
    return result


class Resolver:
    def __init__(self, root):
        self.root = root
        self.cache = {}

    def is_file(self, rel):
        hit = self.cache.get(rel)
        if hit is None:
            hit = os.path.isfile(os.path.join(self.root, rel))
            self.cache[rel] = hit
        return hit

    def resolve(self, including, header):
        """The tree-relative path the include lands on, or None."""
        header = header.replace('\\', '/')
        if os.path.isabs(header):
            return None
        base = os.path.dirname(including)
        for candidate in (header, base + '/' + header if base else header):
            rel = os.path.normpath(candidate).replace(os.sep, '/')
            if rel == '..' or rel.startswith('../'):
                continue
            if self.is_file(rel):
                return rel
        return None


def check(root, modules):
    problems = []
    names = list(modules)

    deps = {m.name: m.public + m.private for m in modules.values()}
    for cycle, component in find_cycles(names, deps):
        problems.append('cycle: ' + describe_cycle(cycle, component))

    allowed = allowed_modules(modules)
    folders = {m.folder: m.name for m in modules.values()}
    resolver = Resolver(root)
    files = source_files(root, modules)
    include_edges = {}
    example = {}
    checked = 0
    for rel, owner in files:
        try:
            with open(os.path.join(root, rel), encoding='utf-8', errors='replace') as f:
                text = f.read()
        except OSError as e:
            problems.append('%s: cannot read: %s' % (rel, e.strerror))
            continue
        for line, header in includes_of(text):
            target = resolver.resolve(rel, header)
            if target is None:
                continue
            checked += 1
            other = owner_of(target, folders)
            if other is None:
                problems.append('%s:%d: includes %s: %s is outside every module'
                                % (rel, line, header, target))
                continue
            if other == owner:
                continue
            include_edges.setdefault(owner, [])
            if other not in include_edges[owner]:
                include_edges[owner].append(other)
                example[(owner, other)] = '%s:%d includes %s' % (rel, line, header)
            if other not in allowed[owner]:
                problems.append('%s:%d: includes %s: module %s does not depend on %s'
                                % (rel, line, header, modules[owner].label(), modules[other].label()))

    for cycle, component in find_cycles(names, include_edges):
        steps = [example[(cycle[i], cycle[i + 1])] for i in range(len(cycle) - 1)]
        problems.append('include cycle: ' + describe_cycle(cycle, component)
                        + ': ' + '; '.join(steps))
    return problems, len(files), checked


def main(argv):
    parser = argparse.ArgumentParser(description='Checks the include graph against the module graph.')
    parser.add_argument('--modules', required=True, help='the module manifest written by CMake')
    parser.add_argument('--root', required=True, help='the root of the source tree')
    args = parser.parse_args(argv)
    root = os.path.abspath(args.root)
    if not os.path.isdir(root):
        print('layers: no such folder: %s' % args.root, file=sys.stderr)
        return 2
    try:
        modules = read_manifest(args.modules)
    except ManifestError as e:
        print('layers: %s' % e, file=sys.stderr)
        return 2
    missing = [m for m in modules.values() if not os.path.isdir(os.path.join(root, m.folder))]
    for m in missing:
        print('layers: module %s: no folder %s under %s' % (m.name, m.folder, args.root), file=sys.stderr)
    if missing:
        return 2

    problems, files, checked = check(root, modules)
    for p in problems:
        print(p)
    if problems:
        print('layers: %d problems (%d modules, %d files, %d includes checked)'
              % (len(problems), len(modules), files, checked))
        return 1
    print('layers: %d modules, %d files, %d includes checked' % (len(modules), files, checked))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
