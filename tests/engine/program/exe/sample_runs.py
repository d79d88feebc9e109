#!/usr/bin/env python3
"""The whole program on the sample bigfile, as a user runs it, on 1, 2, 4 and 8
frame threads, in the tree's own sanitizer build.

  sample_runs.py bigfile <kolm_sample> <bigfile>
      writes the sample bigfile once, for every run.
  sample_runs.py run <kolm> <bigfile> <run folder> <threads> <frames> [all|chosen]
      runs a copy of the program of its own in the run folder, with a
      documents folder of its own there, so that runs side by side neither
      refuse each other nor share what they write; fails on a non-zero exit
      or any sanitizer report, and keeps what the program printed in
      <run folder>/report.txt. With "all" (the default) every frame runs on
      all the frame threads (KOLM_FRAME_THREADS); with "chosen" the program
      chooses each frame's count, as when a user runs it.
  sample_runs.py agree <run folder> ...
      every run gives the same report, and every world line says the
      walker's path was found (state 1, with its way points). The runs go in
      fixed steps of FIXED_STEP_MS (KOLM_FIXED_STEP), so that what they do
      depends neither on the machine, its load nor the thread count: every
      line is compared but the ones that measure wall-clock time (the frame
      time and where it went), the shader cache's (the first run of a folder
      compiles), and the peak of the sound line (the mixer thread plays into
      a device that follows the real clock, so which blocks overlap varies;
      its requests and voices are compared). The summary's other lines are
      compared; its outputs line with each run's own folder written as
      <run folder>.
"""
import os
import re
import shutil
import subprocess
import sys

# What a sanitizer prints when it reports; each must appear in no run.
SANITIZER_REPORTS = (
    "WARNING: ThreadSanitizer",
    "ERROR: AddressSanitizer",
    "ERROR: LeakSanitizer",
    "runtime error:",
)
# The frame-times file of each run, in its folder.
FRAME_TIMES = "frame-times.csv"
# The frame step of the runs, in milliseconds.
FIXED_STEP_MS = 16
# The report lines that measure wall-clock time, or the state of the folder's
# shader cache, rather than what the run did: not compared.
NOT_COMPARED = (
    re.compile(r"^Kolm: (no bigfile opened, )?\d+ frames, [\d.]+ ms per frame, "),
    re.compile(r"^Kolm: per frame: "),
    re.compile(r"^Kolm: frame time: median [\d.]+ ms, 99th percentile [\d.]+ ms \(\d+ frames\)$"),
    re.compile(r"^Kolm: shader cache: "),
)
# The sound line's peak: where the device's play cursor stood when each
# block was mixed follows the real clock of the mixer thread.
SOUND_PEAK = (re.compile(r"^(Kolm: sound: .*), peak -?\d+ of the mix-down$"), r"\1, peak (not compared) of the mix-down")


def write_bigfile(tool, bigfile):
    # The sample tool writes the sound and video folders beside itself: a copy
    # of it in the bigfile's folder writes them there, for every run to take,
    # and leaves the build's own folder to the other tests.
    folder = os.path.dirname(os.path.abspath(bigfile))
    os.makedirs(folder, exist_ok=True)
    copy = os.path.join(folder, "kolm_sample")
    shutil.copy2(tool, copy)
    result = subprocess.run([copy, os.path.abspath(bigfile)], cwd=folder)
    if result.returncode != 0 or not os.path.isfile(bigfile):
        print(f"{tool} did not write {bigfile} (exit {result.returncode})")
        return 1
    return 0


def run(program, bigfile, folder, threads, frames, frame_threads="all"):
    shutil.rmtree(folder, ignore_errors=True)
    documents = os.path.join(folder, "documents")
    os.makedirs(documents)
    # A name of its own as well: a run must not count another run, nor a
    # test's kolm, as a second copy of itself.
    copy = os.path.join(folder, f"kolm_{os.path.basename(os.path.normpath(folder))}")
    shutil.copy2(program, copy)
    # The settings the program reads beside itself go with it, and so do the
    # sample's sound and video folders.
    settings = os.path.join(os.path.dirname(os.path.abspath(program)), "Kolm.ini")
    if os.path.isfile(settings):
        shutil.copy2(settings, os.path.join(folder, "Kolm.ini"))
    for data in ("Sound_Bin_PC", "video"):
        shutil.copytree(os.path.join(os.path.dirname(os.path.abspath(bigfile)), data), os.path.join(folder, data))
    env = dict(os.environ)
    env.update(KOLM_FRAMES=str(frames), KOLM_PROCESSORS=str(threads), KOLM_DOCUMENTS=documents,
               KOLM_FIXED_STEP=str(FIXED_STEP_MS))
    env.pop("KOLM_SOUND_WAV", None)
    env.pop("KOLM_FRAME_THREADS", None)
    if frame_threads == "all":
        env["KOLM_FRAME_THREADS"] = str(threads)
    # The frame times go to a file named relative to the folder the run starts in.
    env["KOLM_FRAME_TIMES"] = FRAME_TIMES
    # A report fails the run: ASan and UBSan stop at the first one; TSan is
    # told to, and to say so in the exit status.
    asan = "detect_stack_use_after_return=1"
    env["ASAN_OPTIONS"] = f"{env['ASAN_OPTIONS']}:{asan}" if env.get("ASAN_OPTIONS") else asan
    env["TSAN_OPTIONS"] = "halt_on_error=1:exitcode=66:second_deadlock_stack=1" + (
        ":" + env["TSAN_OPTIONS"] if env.get("TSAN_OPTIONS") else "")
    env["UBSAN_OPTIONS"] = "print_stacktrace=1:halt_on_error=1"
    result = subprocess.run([copy, "/bgl", os.path.abspath(bigfile)], cwd=folder, env=env,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, errors="replace")
    with open(os.path.join(folder, "report.txt"), "w") as out:
        out.write(result.stdout)
    sys.stdout.write(result.stdout)
    reports = [r for r in SANITIZER_REPORTS if r in result.stderr]
    ran = re.search(rf"^Kolm: {frames} frames, ", result.stdout, re.M) is not None
    if result.returncode != 0 or reports or not ran:
        sys.stdout.write(result.stderr)
        print(f"the run on {threads} frame threads: exit {result.returncode}"
              + (f", sanitizer reports: {', '.join(reports)}" if reports else "")
              + ("" if ran else f", not {frames} frames run"))
        return 1
    return check_summary(folder, result.stdout, frames)


def check_summary(folder, report, frames):
    """The summary opens the report, and the frame-times file holds a row of
    numbers per frame, as its outputs line says."""
    lines = report.splitlines()
    failed = []
    if not lines or not re.match(rf"^Kolm: summary: 2 worlds, {frames} frames, [1-9]\d* objects, [1-9]\d* natives "
                                 r"called [1-9]\d* times, [1-9]\d* draws, \d+ sounds started$", lines[0]):
        failed.append(f"the first line is not the summary: {lines[0] if lines else 'no report'}")
    times = re.compile(rf"^Kolm: frame time: median (\d+\.\d+) ms, 99th percentile (\d+\.\d+) ms \({frames} frames\)$")
    match = times.match(lines[1]) if len(lines) > 1 else None
    if not match or float(match.group(1)) > float(match.group(2)):
        failed.append(f"the second line is not the frame time: {lines[1] if len(lines) > 1 else ''}")
    csv_path = os.path.join(folder, FRAME_TIMES)
    if len(lines) < 3 or not lines[2].startswith("Kolm: outputs: ") or f"frame times {csv_path}" not in lines[2]:
        failed.append(f"the third line does not name the frame times {csv_path}: {lines[2] if len(lines) > 2 else ''}")
    try:
        with open(csv_path) as f:
            rows = f.read().splitlines()
        if rows[:1] != ["frame,ms,work_ms,wait_ms"]:
            failed.append(f"{csv_path}: header {rows[:1]}")
        if len(rows) != frames + 1:
            failed.append(f"{csv_path}: {len(rows) - 1} rows for {frames} frames")
        for number, row in enumerate(rows[1:], 1):
            cells = row.split(",")
            if len(cells) != 4 or int(cells[0]) != number or min(float(c) for c in cells[1:]) < 0:
                failed.append(f"{csv_path}: row {number}: {row}")
                break
    except (OSError, ValueError) as error:
        failed.append(f"{csv_path}: {error}")
    for line in failed:
        print(line)
    return 1 if failed else 0


def compared_lines(folder):
    lines = []
    own = os.path.abspath(folder)
    with open(os.path.join(folder, "report.txt")) as f:
        for line in f:
            line = line.rstrip("\n")
            if any(p.search(line) for p in NOT_COMPARED):
                continue
            if line.startswith("Kolm: outputs: "):
                line = line.replace(own, "<run folder>")
            pattern, replacement = SOUND_PEAK
            lines.append(pattern.sub(replacement, line))
    return lines


def agree(folders):
    failed = 0
    first = compared_lines(folders[0])
    walker = re.compile(r", its path: state (\d+), (\d+) way points$")
    for folder in folders:
        lines = compared_lines(folder)
        paths = [walker.search(line) for line in lines if line.startswith("Kolm: world ") and "its path" in line]
        if not paths:
            print(f"{folder}: no world line tells the walker's path")
            failed = 1
        for p in paths:
            if not p or p.group(1) != "1" or int(p.group(2)) < 3:
                print(f"{folder}: the walker's path was not found: {p.group(0) if p else 'no path'}")
                failed = 1
        if lines != first:
            failed = 1
            print(f"{folder} differs from {folders[0]}:")
            for a, b in zip(first, lines):
                if a != b:
                    print(f"  {a}\n  {b}")
            if len(first) != len(lines):
                print(f"  {len(first)} lines against {len(lines)}")
    if not failed:
        print("\n".join(first))
    return failed


def main(argv):
    if len(argv) == 4 and argv[1] == "bigfile":
        return write_bigfile(argv[2], argv[3])
    if len(argv) in (7, 8) and argv[1] == "run" and argv[7:] in ([], ["all"], ["chosen"]):
        return run(argv[2], argv[3], argv[4], int(argv[5]), int(argv[6]), *argv[7:])
    if len(argv) >= 3 and argv[1] == "agree":
        return agree(argv[2:])
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
