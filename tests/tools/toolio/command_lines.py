#!/usr/bin/env python3
"""The data tools as users meet them on the command line.

  command_lines.py <qrbpack> <shdtree> <ainatives> <kolm_sample> <bigpack> <strc>

Per tool, a table of command lines it cannot take: each exits 2 with its
usage on stderr and writes nothing. Every tool answers --help and -h with
its usage, the meanings of its commands and options, on stdout and exit 0.
(bigpack's and strc's own tables, with their files, are in their tests.)
"""
import os
import subprocess
import sys
import tempfile

BAD_LINES = {
    "qrbpack": [
        [],
        ["explode", "x.qrb"],
        ["sample"],
        ["sample", "a.qrb", "b.qrb"],
        ["menu"],
        ["list"],
        ["list", "a.qrb", "b.qrb"],
        ["play"],
        ["play", "a.qrb", "60", "s.txt", "extra"],
        ["play", "a.qrb", "0"],
        ["play", "a.qrb", "sixty"],
        ["play", "a.qrb", ""],
        ["play", "a.qrb", "1000001"],
        ["play", "a.qrb", "-5"],
        ["--help", "extra"],
    ],
    "shdtree": [
        [],
        ["explode"],
        ["pack", "in.txt"],
        ["dump"],
        ["dump", "a", "b"],
        ["hlsl"],
        ["hlsl", "set.txt", "8"],
        ["hlsl", "set.txt", "x"],
        ["hlsl", "set.txt", "0", "extra"],
        ["compile"],
        ["builtin"],
        ["builtin", "0"],
        ["builtin", "16"],
        ["builtin", "one"],
        ["post", "extra"],
        ["particles", "12g"],
        ["particles", "100000000"],
    ],
    "ainatives": [
        [],
        ["explode"],
        ["list", "extra"],
        ["call"],
        ["call", "0x60C"],
        ["call", "0x17", "q:1"],
        ["call", "0x17", "$2"],
    ],
    "kolm_sample": [
        ["a.big", "b.big"],
        ["--out", "a.big"],
        ["-x"],
    ],
}

# What each tool's help must explain, besides its usage line.
HELP_SAYS = {
    "qrbpack": ["FRAMES", "SCRIPT", "load code"],
    "shdtree": ["ps_2_a", "Exit codes"],
    "ainatives": ["i:N", "$K", "--", "hexadecimal"],
    "kolm_sample": ["OUT"],
    "bigpack": ["--long", "unpack"],
    "strc": ["-c codepage", "-u "],
}


def run(program, arguments, folder):
    return subprocess.run([program] + arguments, cwd=folder, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          text=True, errors="replace", timeout=300)


def main(argv):
    if len(argv) != 7:
        print(__doc__)
        return 2
    programs = dict(zip(["qrbpack", "shdtree", "ainatives", "kolm_sample", "bigpack", "strc"], argv[1:]))
    failed = []
    for tool, lines in BAD_LINES.items():
        for arguments in lines:
            with tempfile.TemporaryDirectory() as folder:
                result = run(programs[tool], arguments, folder)
                what = f"{tool} {' '.join(arguments)}"
                if result.returncode != 2:
                    failed.append(f"{what}: exit {result.returncode}, not 2")
                if "usage:" not in result.stderr:
                    failed.append(f"{what}: no usage on stderr")
                if os.listdir(folder):
                    failed.append(f"{what}: wrote {os.listdir(folder)}")
    for tool, says in HELP_SAYS.items():
        for option in ("--help", "-h"):
            with tempfile.TemporaryDirectory() as folder:
                result = run(programs[tool], [option], folder)
                what = f"{tool} {option}"
                if result.returncode != 0:
                    failed.append(f"{what}: exit {result.returncode}")
                if not result.stdout.startswith("usage: "):
                    failed.append(f"{what}: no usage on stdout")
                failed += [f"{what}: does not explain {s}" for s in says if s not in result.stdout]
                if os.listdir(folder):
                    failed.append(f"{what}: wrote {os.listdir(folder)}")
    # ainatives call reads ids in hexadecimal, as its list prints them, with
    # or without 0x.
    for bare, prefixed in ((["call", "15"], ["call", "0x15"]), (["call", "12"], ["call", "0x12"]),
                           (["call", "3f"], ["call", "0x3F"])):
        with tempfile.TemporaryDirectory() as folder:
            a = run(programs["ainatives"], bare, folder)
            b = run(programs["ainatives"], prefixed, folder)
            if a.returncode != 0 or a.stdout != b.stdout or not b.stdout.startswith(prefixed[1].upper().replace("0X", "0x")):
                failed.append(f"ainatives {' '.join(bare)}: {a.stdout!r} (exit {a.returncode}), "
                              f"not as {' '.join(prefixed)}: {b.stdout!r}")
    for line in failed:
        print(line)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
