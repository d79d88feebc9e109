#!/usr/bin/env python3
"""Runs the layer check on one fixture tree of tests/scripts/layers and
compares its exit status and its whole output with what the fixture expects.

Usage: layers_fixture.py <check_layers.py> <fixture folder> <expected exit status> [<variant>]

The fixture folder is the tree root; it holds modules.txt (the manifest) and
expected.txt (the exact output, standard output then errors). Optional:
  - args.txt: more options for the check, one per line, run from the fixture
    folder (so a path in them is relative to it; {scratch} names the folder
    the libraries are built in);
  - libraries.txt: modules, one per line, whose .c files (in their folders)
    are compiled ($CC, default cc) and archived ($AR, default ar) into static
    libraries at test time; the check gets their list with --libraries.
A variant reads <variant>.args.txt and <variant>.expected.txt instead, so one
tree serves cases that differ only in options.
"""

import difflib
import os
import subprocess
import sys
import tempfile


def read_lines(path):
    if not os.path.exists(path):
        return []
    with open(path, encoding='utf-8') as f:
        return [line.strip() for line in f if line.strip() and not line.startswith('#')]


def build_libraries(fixture, modules, folder):
    """Compiles each module's .c files into <folder>/<module>.a; returns the
    path of the library list for --libraries."""
    folders = {}
    for line in read_lines(os.path.join(fixture, 'modules.txt')):
        fields = line.split('\t')
        folders[fields[0]] = fields[1]
    listing = []
    for module in modules:
        objects = []
        source_folder = os.path.join(fixture, folders[module])
        for name in sorted(os.listdir(source_folder)):
            if name.endswith('.c'):
                obj = os.path.join(folder, '%s_%s.o' % (module, name[:-2]))
                subprocess.run([os.environ.get('CC', 'cc'), '-c', '-o', obj, os.path.join(source_folder, name)],
                               check=True)
                objects.append(obj)
        archive = os.path.join(folder, 'lib%s.a' % module)
        subprocess.run([os.environ.get('AR', 'ar'), 'rcs', archive] + objects, check=True)
        listing.append('%s\t%s\n' % (module, archive))
    path = os.path.join(folder, 'libraries.txt')
    with open(path, 'w', encoding='utf-8') as f:
        f.writelines(listing)
    return path


def main(argv):
    if len(argv) not in (3, 4):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    script, fixture, expected_status = os.path.abspath(argv[0]), os.path.abspath(argv[1]), int(argv[2])
    prefix = argv[3] + '.' if len(argv) == 4 else ''
    command = [sys.executable, script, '--modules', os.path.join(fixture, 'modules.txt'), '--root', fixture]
    with tempfile.TemporaryDirectory() as scratch:
        command += [a.replace('{scratch}', scratch) for a in read_lines(os.path.join(fixture, prefix + 'args.txt'))]
        libraries = read_lines(os.path.join(fixture, 'libraries.txt'))
        if libraries:
            command += ['--libraries', build_libraries(fixture, libraries, scratch)]
        run = subprocess.run(command, capture_output=True, text=True, cwd=fixture)
    output = run.stdout + run.stderr
    with open(os.path.join(fixture, prefix + 'expected.txt'), encoding='utf-8') as f:
        expected = f.read()
    failed = False
    if run.returncode != expected_status:
        print('exit status %d, expected %d' % (run.returncode, expected_status))
        failed = True
    if output != expected:
        print('output differs from %sexpected.txt:' % prefix)
        sys.stdout.writelines(difflib.unified_diff(
            expected.splitlines(True), output.splitlines(True), 'expected.txt', 'output'))
        failed = True
    if not failed:
        sys.stdout.write(output)
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
