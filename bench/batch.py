#!/usr/bin/env python3
"""Batch benchmark: skp2obj converting every shared sample in one batch with
-j 1 and with -j N, the two runs alternating, and the ratio of their wall
times (how much faster the batch is on N processors).

Prints, per worker count, the median wall time, processor time (user +
system of the whole process tree) and peak memory of one worker, then the
ratio: the median, lowest and highest over the pairs of one -j 1 and the
-j N run right after it, so that a slow spell of a shared machine falls on
both sides of a ratio; all from this one run. bench/pipeline.py prints the
same figures among its others.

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

from measuring import paired_ratios, run_measured


def batch_models(fixtures):
    """The samples that must convert: the ones to be refused are named bad-*."""
    models = sorted(p for p in fixtures.glob("*.skp") if not p.name.startswith("bad-"))
    if not models:
        raise SystemExit(f"no samples in {fixtures}")
    return models


def run_batch(skp2obj, models, jobs, out, launcher=None):
    """One batch of every model with `jobs` workers into a fresh folder out; launcher as
    measuring.run_measured takes it."""
    shutil.rmtree(out, ignore_errors=True)
    out.mkdir(parents=True)
    command = [skp2obj, "-j", str(jobs), "--texture-dir", out / "textures", "-o", out, *models]
    return run_measured(command, launcher)


def report(figures, jobs, label=""):
    """Prints the rows of one build's runs: figures maps 1 and jobs to lists of
    run_measured results, the runs of both in turn."""
    for count in (1, jobs):
        samples = figures[count]
        wall = statistics.median(s[0] for s in samples)
        cpu = statistics.median(s[1] for s in samples)
        peak = statistics.median(s[2] for s in samples)
        print(f"{label:>6} {count:>7} {wall:>8.3f} {cpu:>8.3f} {peak / 1e6:>8.1f}")
    middle, low, high = paired_ratios([s[0] for s in figures[1]], [s[0] for s in figures[jobs]])
    print(f"{label:>6} -j {jobs} is {middle:.2f} times as fast as -j 1 "
          f"(pairs: {low:.2f} to {high:.2f})", flush=True)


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

    models = batch_models(args.fixtures)
    skp2obj = args.bin / "skp2obj"
    figures = {1: [], args.jobs: []}
    for _ in range(args.runs):
        for jobs in figures:
            figures[jobs].append(run_batch(skp2obj, models, jobs, args.out))
    shutil.rmtree(args.out, ignore_errors=True)

    print(f"{len(models)} models, {args.runs} runs each, output in {args.out}")
    print(f"{'':>6} {'workers':>7} {'wall s':>8} {'cpu s':>8} {'peak MB':>8}")
    report(figures, args.jobs)


if __name__ == "__main__":
    main()
