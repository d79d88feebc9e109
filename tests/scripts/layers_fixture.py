#!/usr/bin/env python3
"""Runs the layer check on one fixture tree of tests/scripts/layers and
compares its exit status and its whole output with what the fixture expects.

Usage: layers_fixture.py <check_layers.py> <fixture folder> <expected exit status>

The fixture folder is the tree root; it holds modules.txt (the manifest) and
expected.txt (the exact output).
"""

import difflib
import os
import subprocess
import sys


def main(argv):
    if len(argv) != 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    script, fixture, expected_status = argv[0], argv[1], int(argv[2])
    run = subprocess.run(
        [sys.executable, script, '--modules', os.path.join(fixture, 'modules.txt'), '--root', fixture],
        capture_output=True, text=True)
    with open(os.path.join(fixture, 'expected.txt'), encoding='utf-8') as f:
        expected = f.read()
    failed = False
    if run.returncode != expected_status:
        print('exit status %d, expected %d' % (run.returncode, expected_status))
        failed = True
    if run.stdout != expected:
        print('output differs from expected.txt:')
        sys.stdout.writelines(difflib.unified_diff(
            expected.splitlines(True), run.stdout.splitlines(True), 'expected.txt', 'output'))
        failed = True
    if run.stderr:
        print('unexpected errors:\n' + run.stderr)
        failed = True
    if not failed:
        sys.stdout.write(run.stdout)
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
