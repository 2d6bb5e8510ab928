"""What the benchmark scripts share: running a command as its own process and taking its wall
time, processor time and peak memory."""

import os
import statistics
import subprocess
import sys
import time


def run_measured(command, launcher=None):
    """Runs command; returns (wall seconds, processor seconds, peak resident bytes of the child).
    Leaves the script when the command fails.

    launcher: RunMeasured (bench/RunMeasured.c) or None. A child started from this script
    cannot show a peak below the interpreter's size; started from the launcher it can, which
    the peak of a small model needs. The launcher also takes the wall time next to the child,
    without the interpreter's own start of a process."""
    if launcher is not None:
        result = subprocess.run([launcher, *command], stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE)
        figures = result.stdout.decode().split()
        if result.returncode != 0 or len(figures) != 4 or figures[3] != "0":
            sys.exit(f"failed: {' '.join(map(str, command))}\n"
                     f"{result.stderr.decode(errors='replace')}")
        return float(figures[0]), float(figures[1]), int(figures[2]) * 1024
    start = time.monotonic()
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.monotonic() - start
    stderr = process.stderr.read().decode(errors="replace")
    process.stderr.close()
    code = os.waitstatus_to_exitcode(status)
    if code != 0:
        sys.exit(f"failed ({code}): {' '.join(map(str, command))}\n{stderr}")
    # ru_maxrss is in kilobytes on Linux.
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss * 1024


def paired_ratios(numerators, denominators):
    """The ratios of neighbouring runs: (median, lowest, highest)."""
    ratios = sorted(a / b for a, b in zip(numerators, denominators) if b > 0)
    if not ratios:
        return float("nan"), float("nan"), float("nan")
    return statistics.median(ratios), ratios[0], ratios[-1]
