#!/usr/bin/env python3
"""Checks that the include graph and the linked symbols follow the declared
module graph, and prints the graph's levels.

Usage: check_layers.py --modules <manifest> --root <tree root>
                       [--modules-doc <docs/modules.md>] [--libraries <list>]
                       [--max-depth N] [--no-path FROM:TO ...]
                       [--max-reached-by MODULE:N ...]

The manifest (written by CMake, see kolm_write_module_manifest in
cmake/Kolm.cmake) has one line per module:

    target<TAB>folder<TAB>public deps<TAB>private deps<TAB>files

and one line per other target with files of the tree: the programs (test,
benchmark and tool programs, loadable modules) and the static libraries of
the test and benchmark kits:

    @executable<TAB>target<TAB>public deps<TAB>private deps<TAB>files
    @library<TAB>target<TAB>public deps<TAB>private deps<TAB>files

with folders and files relative to the tree root, deps and files separated by
spaces (the files field may be missing); blank lines and lines starting with
'#' are skipped. Deps that are not in the manifest (Threads::Threads,
ZLIB::ZLIB, ...) are ignored. Modules and programs are both called units
below.

Who owns a file: the programs and libraries that list it (unless a module
lists it too), else the module whose folder is the longest prefix of its
path, so a module folder nested in another one is not part of its parent. A
file outside every module that no unit lists (a test kit header, a test
folder's own header) is loose: it is checked as part of each program that
includes it.

The include rules. Quoted includes are resolved against the tree root first,
then against the including file's folder; angle-bracket includes against the
tree root. One that resolves to nothing in the tree (a system or outside
header) is not checked.
  - An angle-bracket include of a tree file is an error (the tree's files are
    included with quotes).
  - A file of module M may include the files of M and of M's direct deps
    (public and private). A header of a module reached only through another
    module's PUBLIC link is reported: M declares what it includes.
  - A file of a program may include the files of the program, of its direct
    deps and, recursively, of the public deps of every unit it may see (what
    the link gives it); a loose file it includes is checked as its own.
  - A module including a loose file is an error.
  - A module's headers in its detail/ folder (the folder's detail/
    subfolder, not a nested module's) are private: only the files in the
    module's folder (a program's main file kept there included) and its
    tests (files under tests/ whose path below tests/ falls in the module's
    folder, as tests/ mirrors the source folders) include them.
  - A public header of M (one that a file of another unit includes) must not
    include a header of a module M links PRIVATE, nor may any header of M it
    reaches through M's own includes (a face gathers M's detail/ headers):
    its users could not see it.
  - No cycle among the declared deps, none among the modules' includes.

With --libraries (lines target<TAB>static library file, written by CMake
at generate time) each library's undefined symbols are read with nm: a symbol
that some library of the list defines must be defined by the library itself
or by one in its dependency closure (every dep, public or private,
recursively). Symbols no library of the tree defines (the system's, the
third-party libraries') are not checked.

With --modules-doc the document's module table must agree with the manifest: one
row per module, each row's target a module of the manifest with the row's
folder (a row such as `tools/<name>` | `tools_<name>` stands for every module
matching it); and its list of service tables must name every service table
(a struct named *_st_*Services) that a module header defines, and no other.

The share of public module headers (those outside detail/ folders) is
printed first. The graph's depth (the most modules on one dependency chain) and each
module's level (1 for a module without module deps, else one more than its
highest dep) are printed. --max-depth, --no-path (no chain of deps from FROM
to TO) and --max-reached-by (at most N other modules have a chain of deps to
MODULE) assert properties of the graph.

Prints one line per problem and exits 1; exits 0 with a one-line summary when
the tree is clean, 2 on a bad command line, manifest or library list.
"""

import argparse
import functools
import os
import re
import subprocess
import sys

SOURCE_EXTENSIONS = ('.h', '.hpp', '.inl', '.cpp', '.c')
INCLUDE_RE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*(?:"([^"\n]+)"|<([^>\n]+)>)', re.MULTILINE)
# Comments, and the string and character literals that may hold comment marks.
TOKEN_RE = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.DOTALL)
SERVICE_TABLE_RE = re.compile(r'\bstruct[ \t]+([A-Za-z0-9]+_st_[A-Za-z0-9_]*Services)\b[^;]*?\{')
DOC_TABLE_NAME_RE = re.compile(r'`([A-Za-z0-9]+_st_[A-Za-z0-9_]*Services)`')


class UsageError(Exception):
    """A bad manifest, library list or option: exit status 2."""


class Unit:
    """A module (kind 'module', owning a folder) or a program or library
    (kind 'executable' or 'library', owning the files it lists)."""

    def __init__(self, kind, name, folder, public, private, files):
        self.kind = kind
        self.name = name
        self.folder = folder
        self.public = public
        self.private = private
        self.files = files

    def is_module(self):
        return self.kind == 'module'

    def deps(self):
        return self.public + self.private

    def label(self):
        if self.is_module():
            return 'module %s (%s)' % (self.name, self.folder)
        return 'program %s' % self.name if self.kind == 'executable' else 'library %s' % self.name


# The manifest

def norm_path(path):
    """A tree-relative path in normal form, or None if it leaves the tree."""
    path = path.replace('\\', '/').strip()
    path = os.path.normpath(path).replace(os.sep, '/')
    if path.startswith('../') or path == '..' or os.path.isabs(path):
        return None
    return path


def dedupe(items):
    seen = []
    for i in items:
        if i not in seen:
            seen.append(i)
    return seen


def read_text(path, what):
    try:
        with open(path, encoding='utf-8', errors='replace') as f:
            return f.read()
    except OSError as e:
        raise UsageError('cannot read the %s: %s' % (what, e))


def entries(path, what):
    """(line number, line) of the lines that are neither blank nor comments."""
    for number, line in enumerate(read_text(path, what).splitlines(), 1):
        if line.strip() and not line.lstrip().startswith('#'):
            yield number, line


def read_manifest(path):
    """{name: Unit} in the manifest's order."""
    units = {}
    by_folder = {}
    for number, line in entries(path, 'module manifest'):
        fields = line.split('\t')
        where = '%s:%d' % (path, number)
        if fields[0] in ('@executable', '@library'):
            kind = fields[0][1:]
            fields = fields[1:]
        else:
            kind = 'module'
        if len(fields) < 2 or len(fields) > 5 or not fields[0].strip():
            raise UsageError('%s: expected [@executable|@library<TAB>]target<TAB>folder or public deps'
                             '<TAB>...' % where)
        name = fields[0].strip()
        if name in units:
            raise UsageError('%s: %s is listed twice' % (where, name))
        if kind == 'module':
            fields += [''] * (5 - len(fields))
            folder = norm_path(fields[1])
            if not folder:
                raise UsageError('%s: module %s: folder "%s" is not inside the tree' % (where, name, fields[1]))
            if folder in by_folder:
                raise UsageError('%s: modules %s and %s share the folder %s'
                                 % (where, by_folder[folder], name, folder))
            by_folder[folder] = name
            public, private, files = fields[2], fields[3], fields[4]
        else:
            fields += [''] * (4 - len(fields))
            folder = None
            public, private, files = fields[1], fields[2], fields[3]
        paths = []
        for f in files.split():
            rel = norm_path(f)
            if rel is None:
                raise UsageError('%s: %s: file "%s" is not inside the tree' % (where, name, f))
            paths.append(rel)
        units[name] = Unit(kind, name, folder, public.split(), private.split(), paths)
    # Only deps on units count.
    for u in units.values():
        u.public = dedupe(d for d in u.public if d in units)
        u.private = dedupe(d for d in u.private if d in units and d not in u.public)
    return units


def modules_of(units):
    return {n: u for n, u in units.items() if u.is_module()}


# The graph

def visible_units(units, unit):
    """What a unit's link lets it see: its direct deps plus, recursively, the
    public deps of each."""
    seen = set()
    stack = list(unit.deps())
    while stack:
        d = stack.pop()
        if d in seen:
            continue
        seen.add(d)
        stack.extend(units[d].public)
    return seen


def dependency_closure(units, name):
    """Every unit reached from name through deps of either kind."""
    seen = set()
    stack = list(units[name].deps())
    while stack:
        d = stack.pop()
        if d not in seen:
            seen.add(d)
            stack.extend(units[d].deps())
    return seen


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
        start = min(component, key=order.get)
        if len(component) == 1 and start not in edges.get(start, ()):
            continue
        cycles.append((shortest_path(start, start, edges, set(component)), sorted(component, key=order.get)))
    cycles.sort(key=lambda c: order[c[0][0]])
    return cycles


def describe_cycle(cycle, component):
    """The cycle's path; a component holds more cycles, so name all of it."""
    text = ' -> '.join(cycle)
    if len(component) > len(cycle) - 1:
        text += ' (one of the cycles among %s)' % ', '.join(component)
    return text


def shortest_path(start, goal, edges, members=None):
    """A shortest path of at least one step from start to goal (start == goal
    for a cycle), through members only when given; None if there is none."""
    previous = {}
    frontier = [start]
    while frontier:
        following = []
        for node in frontier:
            for nxt in edges.get(node, ()):
                if members is not None and nxt not in members:
                    continue
                if nxt == goal:
                    path = [node]
                    while path[-1] != start:
                        path.append(previous[path[-1]])
                    path.reverse()
                    return path + [goal]
                if nxt not in previous:
                    previous[nxt] = node
                    following.append(nxt)
        frontier = following
    return None


def module_levels(modules):
    """{module: level} and the longest chain (highest module first); the
    graph must have no cycle."""
    level = {}
    below = {}

    def visit(name):
        stack = [name]
        while stack:
            n = stack[-1]
            pending = [d for d in modules[n].deps() if d in modules and d not in level]
            if pending:
                stack.extend(pending)
                continue
            stack.pop()
            if n in level:
                continue
            deps = [d for d in modules[n].deps() if d in modules]
            top = max(deps, key=lambda d: level[d], default=None)
            level[n] = 1 if top is None else level[top] + 1
            below[n] = top

    for name in modules:
        visit(name)
    chain = []
    if level:
        n = max(modules, key=lambda m: level[m])
        while n is not None:
            chain.append(n)
            n = below[n]
    return level, chain


# The files

def without_comments(text):
    """text with its comments blanked, line numbers kept."""
    def blank(match):
        token = match.group(0)
        if token[0] != '/':
            return token
        return '\n' * token.count('\n')
    return TOKEN_RE.sub(blank, text)


def includes_of(text):
    """(line, header, angle) of every include outside comments."""
    text = without_comments(text)
    result = []
    for match in INCLUDE_RE.finditer(text):
        line = text.count('\n', 0, match.start()) + 1
        if match.group(1) is not None:
            result.append((line, match.group(1), False))
        else:
            result.append((line, match.group(2), True))
    return result


class Tree:
    """The tree's files: where an include lands, who owns a file, what a file
    includes (read once)."""

    def __init__(self, root, units):
        self.root = root
        self.units = units
        self.cache = {}
        self.parsed = {}
        self.folders = {u.folder: u.name for u in units.values() if u.is_module()}
        self.listed = {}
        module_files = set()
        for u in units.values():
            if u.is_module():
                module_files.update(u.files)
        for u in units.values():
            if not u.is_module():
                for f in u.files:
                    if f not in module_files:
                        self.listed.setdefault(f, []).append(u.name)

    def is_file(self, rel):
        hit = self.cache.get(rel)
        if hit is None:
            hit = os.path.isfile(os.path.join(self.root, rel))
            self.cache[rel] = hit
        return hit

    def resolve(self, including, header, angle):
        """The tree-relative path the include lands on, or None."""
        header = header.replace('\\', '/')
        if os.path.isabs(header):
            return None
        candidates = [header]
        base = os.path.dirname(including)
        if base and not angle:
            candidates.append(base + '/' + header)
        for candidate in candidates:
            rel = norm_path(candidate)
            if rel and self.is_file(rel):
                return rel
        return None

    def folder_module(self, rel):
        """The module whose folder is the longest prefix of rel, or None."""
        path = rel
        while True:
            if path in self.folders:
                return self.folders[path]
            if '/' not in path:
                return self.folders.get('.')
            path = path.rsplit('/', 1)[0]

    def owners(self, rel):
        """The units that own rel: the programs and libraries that list it,
        else its folder's module; empty for a loose file."""
        if rel in self.listed:
            return self.listed[rel]
        module = self.folder_module(rel)
        return [module] if module else []

    def includes(self, rel):
        """(line, header, angle, target) of rel's includes, target None for
        one outside the tree; None if rel cannot be read."""
        if rel not in self.parsed:
            try:
                with open(os.path.join(self.root, rel), encoding='utf-8', errors='replace') as f:
                    text = f.read()
            except OSError:
                self.parsed[rel] = None
                return None
            self.parsed[rel] = [(line, header, angle, self.resolve(rel, header, angle))
                                for line, header, angle in includes_of(text)]
        return self.parsed[rel]


def is_detail(rel, folder):
    """Whether rel lies in the detail/ folder of the module folder folder,
    where a module keeps the headers that are its own."""
    return rel.startswith('detail/' if folder == '.' else folder + '/detail/')


def header_share(root, units):
    """(public, all): the module headers, and those outside detail/ folders."""
    tree = Tree(root, units)
    headers = [rel for rel in module_folder_files(root, units)
               if rel.endswith(('.h', '.hpp')) and rel not in tree.listed]
    public = [rel for rel in headers if not is_detail(rel, units[tree.folder_module(rel)].folder)]
    return len(public), len(headers)


def module_folder_files(root, units):
    """Every source file in a module folder, a nested module folder walked as
    its own module."""
    folders = {u.folder for u in units.values() if u.is_module()}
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
                    found.append(name if rel_dir == '.' else rel_dir + '/' + name)
    return found


class IncludeCheck:
    """The include rules over every file of every unit."""

    def __init__(self, root, units):
        self.units = units
        self.tree = Tree(root, units)
        self.visible = {n: visible_units(units, u) for n, u in units.items()}
        self.problems = []
        self.files = set()
        self.includes = 0
        self.include_edges = {}
        self.example = {}
        # header -> (module, file, line) of a first include from another module
        self.public_headers = {}
        self.reach = {}

    def run(self):
        work = []
        for rel in module_folder_files(self.tree.root, self.units):
            for owner in self.tree.owners(rel):
                work.append((rel, owner))
        for u in self.units.values():
            if not u.is_module():
                for rel in u.files:
                    if u.name in self.tree.owners(rel):
                        work.append((rel, u.name))
        done = set()
        while work:
            rel, context = work.pop(0)
            if (rel, context) in done:
                continue
            done.add((rel, context))
            work.extend(self.check_file(rel, context))
        self.check_private_reexports()
        self.check_include_cycles()

    def check_file(self, rel, context):
        """Checks rel's includes as a file of unit context; returns the loose
        files it includes, to check as the context's own."""
        includes = self.tree.includes(rel)
        if includes is None:
            self.problems.append('%s: cannot be read' % rel)
            return []
        first = rel not in self.files
        self.files.add(rel)
        unit = self.units[context]
        loose = []
        for line, header, angle, target in includes:
            if target is None:
                continue
            where = '%s:%d: includes %s' % (rel, line, header)
            if first:
                self.includes += 1
                if angle:
                    self.problems.append('%s: a file of the tree included with <>: write "%s"' % (where, target))
            owners = self.tree.owners(target)
            if context in owners:
                continue
            # A program's own files are nobody else's to include: one that
            # another program includes is checked as that program's own.
            libraries = [o for o in owners if self.units[o].kind != 'executable']
            if not libraries:
                if unit.is_module():
                    self.problems.append('%s: %s is outside every module' % (where, target))
                else:
                    loose.append((target, context))
                continue
            if unit.is_module():
                self.note_edge(context, libraries[0], rel, line, header)
                self.public_headers.setdefault(target, (context, rel, line))
            self.check_detail(rel, target, libraries, where)
            self.check_dep(unit, libraries, where)
        return loose

    def check_detail(self, rel, target, owners, where):
        """A module's detail/ headers are its own: only its files and its
        tests (under tests/ mirroring its folder) include them."""
        module = owners[0]
        if not self.units[module].is_module() or not is_detail(target, self.units[module].folder):
            return
        if self.tree.folder_module(rel) == module:
            return  # a program's file kept in the module's folder
        if rel.startswith('tests/') and self.tree.folder_module(rel[len('tests/'):]) == module:
            return
        self.problems.append('%s: a private header of %s: only its own files and tests include its detail/ headers'
                             % (where, self.units[module].label()))

    def check_dep(self, unit, owners, where):
        """A module includes only its direct deps, a program what its link
        lets it see."""
        if any(o in unit.deps() for o in owners):
            return
        seen = [o for o in owners if o in self.visible[unit.name]]
        if not seen:
            self.problems.append('%s: %s does not depend on %s'
                                 % (where, unit.label(), self.units[owners[0]].label()))
        elif unit.is_module():
            via = next(d for d in unit.deps() if seen[0] in self.public_reach(d))
            self.problems.append('%s: %s reaches %s only through the PUBLIC link of %s: declare it'
                                 % (where, unit.label(), seen[0], via))

    def public_reach(self, name):
        """The units a user of name sees through name's link."""
        if name not in self.reach:
            self.reach[name] = visible_units(self.units, Unit('module', '', '', self.units[name].public, [], []))
        return self.reach[name]

    def note_edge(self, owner, other, rel, line, header):
        edges = self.include_edges.setdefault(owner, [])
        if other not in edges:
            edges.append(other)
            self.example[(owner, other)] = '%s:%d includes %s' % (rel, line, header)

    def check_private_reexports(self):
        """A header other units include must not show a module its own module
        links PRIVATE: neither by its own includes nor by those of the
        module's headers it includes in turn (a face gathers its module's
        detail/ headers, and their includes reach its users all the same)."""
        reported = set()
        for header in sorted(self.public_headers):
            owners = self.tree.owners(header)
            if len(owners) != 1 or not self.units[owners[0]].is_module():
                continue
            module = self.units[owners[0]]
            user, user_file, user_line = self.public_headers[header]
            seen = {header}
            stack = [header]
            while stack:
                current = stack.pop(0)
                for line, text, angle, target in self.tree.includes(current) or []:
                    if target is None:
                        continue
                    for o in self.tree.owners(target):
                        if o == module.name and target not in seen:
                            seen.add(target)
                            stack.append(target)
                        elif o in module.private and (current, line) not in reported:
                            reported.add((current, line))
                            via = '' if current == header else ', through %s' % header
                            self.problems.append(
                                "%s:%d: includes %s: %s's header, which %s includes (%s:%d%s), shows %s, which "
                                '%s links PRIVATE: link it PUBLIC' % (current, line, text, module.name, user,
                                                                      user_file, user_line, via, o, module.name))

    def check_include_cycles(self):
        names = list(self.units)
        for cycle, component in find_cycles(names, self.include_edges):
            steps = [self.example[(cycle[i], cycle[i + 1])] for i in range(len(cycle) - 1)]
            self.problems.append('include cycle: ' + describe_cycle(cycle, component) + ': ' + '; '.join(steps))


# Linked symbols

def read_library_list(path, units):
    """{unit: static library file} of the list CMake writes."""
    libraries = {}
    for number, line in entries(path, 'library list'):
        fields = line.split('\t')
        if len(fields) != 2 or fields[0] not in units:
            raise UsageError('%s:%d: expected a target of the manifest<TAB>its library file' % (path, number))
        libraries[fields[0]] = fields[1]
    return libraries


@functools.lru_cache(maxsize=None)
def nm_lines(path, external_only):
    """nm's lines for one file, read once: the symbol and the type-record
    checks read the same libraries, whose symbol tables are large."""
    try:
        run = subprocess.run(['nm', '-P'] + (['-g'] if external_only else []) + [path],
                             capture_output=True, text=True)
    except OSError as e:
        raise UsageError('cannot run nm: %s' % e)
    if run.returncode != 0:
        raise UsageError('nm %s: %s' % (path, run.stderr.strip()))
    return tuple(run.stdout.splitlines())


def library_symbols(path):
    """(defined, undefined) external symbols of one static library."""
    defined = set()
    undefined = set()
    for line in nm_lines(path, True):
        fields = line.split()
        if len(fields) < 2 or line.endswith(':'):
            continue
        name, kind = fields[0], fields[1]
        if kind == 'U':
            undefined.add(name)
        elif kind not in ('w', 'v', 'N', 'n', '?'):
            defined.add(name)
    return defined, undefined - defined


def demangled(names):
    try:
        run = subprocess.run(['c++filt'], input='\n'.join(names), capture_output=True, text=True)
        out = run.stdout.splitlines()
        if run.returncode == 0 and len(out) == len(names):
            return out
    except OSError:
        pass
    return names


def check_symbols(units, libraries):
    """Problems: one per library and outside library it takes symbols of."""
    symbols = {name: library_symbols(path) for name, path in libraries.items()}
    definers = {}
    for name, (defined, _) in symbols.items():
        for s in defined:
            definers.setdefault(s, []).append(name)
    problems = []
    for name in libraries:
        closure = dependency_closure(units, name)
        outside = {}
        for s in sorted(symbols[name][1]):
            where = definers.get(s)
            if where and not any(d in closure for d in where):
                outside.setdefault(where[0], []).append(s)
        for other in sorted(outside):
            names = outside[other]
            problems.append('%s: uses %d symbol%s of %s, which is not in its dependencies: %s'
                            % (name, len(names), '' if len(names) == 1 else 's', other,
                               ', '.join(demangled(names[:3])) + (', ...' if len(names) > 3 else '')))
    return problems, sum(len(s[1]) for s in symbols.values())


# Type records linked into a program

# The UI framework's classes register themselves: each class's type record
# (Class::s_TypeInfo) is a static object whose constructor enters it in the
# type table. A static library's object file that nothing references is left
# out of the link, and with it the records it defines, so a class can go
# missing from the program without a word.
TYPE_RECORD_SUFFIX = '10s_TypeInfoE'


def strong_type_records(path, kinds=('B', 'D', 'R')):
    """The type records an object file, library or program defines outright
    (template instances are weak: whoever uses one makes it). A program's
    link may make its symbols local: its kinds are then lower case, and its
    local symbols are read too."""
    records = set()
    for line in nm_lines(path, not any(k.islower() for k in kinds)):
        fields = line.split()
        if (len(fields) >= 2 and fields[0].endswith(TYPE_RECORD_SUFFIX) and fields[1] in kinds
                and not fields[0].startswith('_ZGV')):
            records.add(fields[0])
    return records


def check_registered(units, libraries, program, path):
    """Problems: one per type record that a library of the program's
    dependencies defines and the program file lacks."""
    if program not in units:
        raise UsageError('--registered-in: %s is not a target of the manifest' % program)
    closure = dependency_closure(units, program)
    linked = strong_type_records(path, ('B', 'D', 'R', 'b', 'd', 'r'))
    problems = []
    for name in sorted(n for n in libraries if n in closure):
        for record in sorted(strong_type_records(libraries[name]) - linked):
            problems.append('%s: the type record %s of %s is not linked in, so its class never registers'
                            % (program, demangled([record])[0], name))
    return problems


# The module document

PLACEHOLDER_RE = re.compile(r'<[^>]*>')


def module_table_rows(text):
    """(line, folder, target) of each row of the module document's table: the
    table whose second and third columns are folder and CMake target."""
    rows = []
    in_table = False
    for number, line in enumerate(text.splitlines(), 1):
        if not line.startswith('|'):
            if in_table:
                break
            continue
        cells = [c.strip().strip('`') for c in line.strip().strip('|').split('|')]
        if len(cells) < 3:
            continue
        if [c.lower() for c in cells[1:3]] == ['folder', 'cmake target']:
            in_table = True
        elif in_table and not set(cells[0]) <= set('-: '):
            rows.append((number, cells[1], cells[2]))
    return rows


def check_module_table(path, text, modules):
    """One row per module, each with the module's folder; a row whose target
    holds a placeholder (`tools_<name>`) stands for every module it matches,
    its folder with the same placeholder (`tools/<name>`)."""
    rows = module_table_rows(text)
    if not rows:
        return ['%s: no module table (a table with the columns folder and CMake target)' % path]
    problems = []
    covered = set()
    for number, folder, target in rows:
        if PLACEHOLDER_RE.search(target):
            pattern = re.compile('^' + PLACEHOLDER_RE.sub('(.+)', re.escape(target)) + '$')
            expected = {m: PLACEHOLDER_RE.sub(lambda _: pattern.match(m).group(1), folder)
                        for m in modules if pattern.match(m)}
        elif target in modules:
            expected = {target: folder}
        else:
            problems.append('%s:%d: the module table names %s, which is not a module of the build'
                            % (path, number, target))
            continue
        for m, row_folder in expected.items():
            covered.add(m)
            if row_folder != modules[m].folder:
                problems.append('%s:%d: the module table puts %s in %s; the build has it in %s'
                                % (path, number, m, row_folder, modules[m].folder))
    for m in modules:
        if m not in covered:
            problems.append('%s: the module table has no row for %s (%s)' % (path, m, modules[m].folder))
    return problems


def check_service_tables(path, text, root, units):
    """Every service table a module header defines is named in the module document
    (in backquotes), and every one named there is defined."""
    named = set(DOC_TABLE_NAME_RE.findall(text))
    defined = {}
    for rel in module_folder_files(root, units):
        if rel.endswith(('.h', '.hpp')):
            for name in SERVICE_TABLE_RE.findall(without_comments(read_text(os.path.join(root, rel), 'header'))):
                defined.setdefault(name, rel)
    problems = []
    for name in sorted(set(defined) - named):
        problems.append('%s: the list of service tables does not name %s (%s)' % (path, name, defined[name]))
    for name in sorted(named - set(defined)):
        problems.append('%s: names the service table %s, which no module header defines' % (path, name))
    return problems


def check_modules_doc(path, root, units):
    """The module document's table and list of service tables against the
    build and the tree."""
    text = read_text(path, 'module document')
    return (check_module_table(path, text, modules_of(units))
            + check_service_tables(path, text, root, units))


# Graph properties

def pair(text, option, second_is_number):
    left, sep, right = text.rpartition(':')
    if not sep or not left or not right or (second_is_number and not right.isdigit()):
        raise UsageError('%s %s: expected %s' % (option, text, 'MODULE:N' if second_is_number else 'FROM:TO'))
    return left, int(right) if second_is_number else right


def check_graph(modules, level, chain, args):
    problems = []
    depth = len(chain)
    if args.max_depth is not None and depth > args.max_depth:
        problems.append('depth %d, more than %d: %s' % (depth, args.max_depth, ' -> '.join(chain)))
    edges = {n: [d for d in m.deps() if d in modules] for n, m in modules.items()}
    for text in args.no_path:
        source, goal = pair(text, '--no-path', False)
        for name in (source, goal):
            if name not in modules:
                raise UsageError('--no-path %s: no module %s' % (text, name))
        path = shortest_path(source, goal, edges)
        if path:
            problems.append('%s depends on %s: %s' % (source, goal, ' -> '.join(path)))
    for text in args.max_reached_by:
        goal, most = pair(text, '--max-reached-by', True)
        if goal not in modules:
            raise UsageError('--max-reached-by %s: no module %s' % (text, goal))
        users = [n for n in modules if n != goal and shortest_path(n, goal, edges)]
        if len(users) > most:
            problems.append('%s is reached from %d modules, more than %d: %s'
                            % (goal, len(users), most, ' '.join(users)))
    return problems


def describe_levels(modules, level, chain):
    lines = ['layers: depth %d: %s' % (len(chain), ' -> '.join(chain))]
    for n in range(max(level.values(), default=0), 0, -1):
        lines.append('layers: level %d: %s' % (n, ' '.join(m for m in modules if level[m] == n)))
    return lines


def main(argv):
    parser = argparse.ArgumentParser(description='Checks the include graph against the module graph.')
    parser.add_argument('--modules', required=True, help='the module manifest written by CMake')
    parser.add_argument('--root', required=True, help='the root of the source tree')
    parser.add_argument('--modules-doc', help='the document whose module table and service tables to check')
    parser.add_argument('--libraries', help='the static libraries to check the linked symbols of')
    parser.add_argument('--registered-in', metavar='PROGRAM=FILE',
                        help='every type record the libraries of PROGRAM define is linked into FILE (needs --libraries)')
    parser.add_argument('--max-depth', type=int, help='the most modules on one chain of deps')
    parser.add_argument('--no-path', action='append', default=[], metavar='FROM:TO',
                        help='FROM must not depend on TO, directly or not')
    parser.add_argument('--max-reached-by', action='append', default=[], metavar='MODULE:N',
                        help='at most N modules may depend on MODULE, directly or not')
    args = parser.parse_args(argv)
    root = os.path.abspath(args.root)
    if not os.path.isdir(root):
        print('layers: no such folder: %s' % args.root, file=sys.stderr)
        return 2
    try:
        units = read_manifest(args.modules)
        modules = modules_of(units)
        missing = [m for m in modules.values() if not os.path.isdir(os.path.join(root, m.folder))]
        for m in missing:
            print('layers: module %s: no folder %s under %s' % (m.name, m.folder, args.root), file=sys.stderr)
        if missing:
            return 2

        problems = []
        cycles = find_cycles(list(units), {n: u.deps() for n, u in units.items()})
        problems += ['cycle: ' + describe_cycle(c, component) for c, component in cycles]
        includes = IncludeCheck(root, units)
        includes.run()
        problems += includes.problems
        summary = '%d modules, %d programs, %d files, %d includes checked' % (
            len(modules), len(units) - len(modules), len(includes.files), includes.includes)
        public, headers = header_share(root, units)
        lines = ['layers: public headers: %d of %d%s' % (
            public, headers, ' (%d%%)' % round(100 * public / headers) if headers else '')]
        if not cycles:
            level, chain = module_levels(modules)
            lines += describe_levels(modules, level, chain)
            problems += check_graph(modules, level, chain, args)
        if args.modules_doc:
            problems += check_modules_doc(args.modules_doc, root, units)
        if args.libraries:
            libraries = read_library_list(args.libraries, units)
            symbol_problems, count = check_symbols(units, libraries)
            problems += symbol_problems
            summary += ', %d undefined symbols of %d libraries' % (count, len(libraries))
            if args.registered_in:
                program, _, path = args.registered_in.partition('=')
                problems += check_registered(units, libraries, program, path)
        elif args.registered_in:
            raise UsageError('--registered-in needs --libraries')
    except UsageError as e:
        print('layers: %s' % e, file=sys.stderr)
        return 2

    for line in lines:
        print(line)
    for p in problems:
        print(p)
    if problems:
        print('layers: %d problems (%s)' % (len(problems), summary))
        return 1
    print('layers: %s' % summary)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
