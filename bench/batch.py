#!/usr/bin/env python3
"""Batch benchmark: skp2obj converting every shared sample in one batch with
-j 1 and with -j N, the two runs alternating, and the ratio of their wall
times (how much faster the batch is on N processors).

Prints, per worker count, the median wall time, processor time (user +
system of the whole process tree) and peak memory of one worker, then the
ratio: the median, lowest and highest over the pairs of one -j 1 and the
-j N run right after it, so that a slow spell of a shared machine falls on
both sides of a ratio; all from this one run.

    python3 bench/batch.py --bin build/rel/bin [--jobs 2] [--runs 5] [--out DIR]

The output goes to --out (default: a folder in the system temporary folder).
The kernel writes the files to disk in the background on a processor of its
own; with -j 1 that processor is otherwise idle, with -j N it is not. To
measure the converter alone, point --out at a folder in memory (/dev/shm).
"""

import argparse
import pathlib
import shutil
import statistics
import tempfile

from pipeline import run_measured


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--bin", required=True, type=pathlib.Path,
                        help="folder with skp2obj and the reader library")
    parser.add_argument("--jobs", type=int, default=2, help="worker count compared with 1")
    parser.add_argument("--runs", type=int, default=5, help="runs per worker count")
    parser.add_argument("--out", type=pathlib.Path,
                        default=pathlib.Path(tempfile.gettempdir()) / "velmar-batch-bench",
                        help="where the OBJ files are written")
    parser.add_argument("--fixtures", type=pathlib.Path,
                        default=pathlib.Path(__file__).resolve().parents[2] / "shared/fixtures/skp",
                        help="folder of the shared samples")
    args = parser.parse_args()

    # The samples that must convert: the ones to be refused are named bad-*.
    models = sorted(p for p in args.fixtures.glob("*.skp") if not p.name.startswith("bad-"))
    if not models:
        raise SystemExit(f"no samples in {args.fixtures}")
    skp2obj = args.bin / "skp2obj"
    figures = {1: [], args.jobs: []}
    for _ in range(args.runs):
        for jobs in figures:
            shutil.rmtree(args.out, ignore_errors=True)
            args.out.mkdir(parents=True)
            command = [skp2obj, "-j", str(jobs), "--texture-dir", args.out / "textures",
                       "-o", args.out, *models]
            figures[jobs].append(run_measured(command))
    shutil.rmtree(args.out, ignore_errors=True)

    print(f"{len(models)} models, {args.runs} runs each, output in {args.out}")
    print(f"{'workers':>7} {'wall s':>8} {'cpu s':>8} {'peak MB':>8}")
    wall = {}
    for jobs, samples in figures.items():
        wall[jobs] = statistics.median(s[0] for s in samples)
        cpu = statistics.median(s[1] for s in samples)
        peak = statistics.median(s[2] for s in samples)
        print(f"{jobs:>7} {wall[jobs]:>8.3f} {cpu:>8.3f} {peak / 1e6:>8.1f}")
    ratios = sorted(one[0] / many[0] for one, many in zip(figures[1], figures[args.jobs]))
    print(f"-j {args.jobs} is {statistics.median(ratios):.2f} times as fast as -j 1 "
          f"(pairs: {ratios[0]:.2f} to {ratios[-1]:.2f})")


if __name__ == "__main__":
    main()
