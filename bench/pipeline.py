#!/usr/bin/env python3
"""Whole-pipeline benchmark: the converter's speed and memory figures for this
machine, all from one run. Every conversion is its own skp2obj process, so
start-up, reading, the scene, the export and the release of memory are all
counted. The sections (--sections, default all of them, in this order):

  models    generated models of 10 k, 100 k and 1 M triangles, one container
            (grid) and placed components (nested), and the largest real
            sample: wall and processor time (user + system), each the median
            of --runs, microseconds of wall time per triangle, the peak
            resident memory and its bytes per triangle, and per kind the cost
            per triangle at the largest size over the smallest (1.0 = flat).
  startup   the empty model and a cube of 6 faces beside ReadWholeFile, a
            process that opens the model and reads it whole and does nothing
            else (the floor): medians of --startup-runs, the ratio to the
            floor taken run by run, and the peak memory.
  batch     every shared sample in one batch with -j 2 against -j 1 (what
            bench/batch.py measures).
  textures  per shared sample that writes textures, the texture stage: the
            wall time with textures less the wall time with --no-textures of
            the neighbouring run, and its share of the conversion, each the
            median over such pairs; beside it the same share of processor
            time (user + system).

With --before DIR a second build (its bin folder) runs alternately with --bin,
run for run, and each after / before ratio is the median over neighbouring
runs, so that a slow spell of a shared machine falls on both sides of it.
ReadWholeFile and RunMeasured (bench/RunMeasured.c: a small launcher, so that
the peak of a small model is not read as this interpreter's size) come from
--bin and serve both builds. On a loaded machine the processor time is the
steadier figure.

    python3 bench/pipeline.py --bin build/rel/bin [--before OTHER/bin] [--runs 3]
                              [--texture-runs 11] [--sections models,startup,batch,textures]
                              [--only TEXT]
                              [--work DIR] [--out DIR]

The generated models are written once into the work folder (default: a
folder in the system temporary folder) and reused by later runs.
"""

import argparse
import pathlib
import shutil
import statistics
import subprocess
import sys
import tempfile

import batch
from measuring import paired_ratios, run_measured

SIZES = [("10k", 10_000), ("100k", 100_000), ("1M", 1_000_000)]
LARGEST_SAMPLE = "modern-24-assembly-manual-template.skp"
STARTUP_SAMPLES = [("empty model", "classic-17-blank.skp"), ("cube", "classic-14-cube.skp")]
SECTIONS = ["models", "startup", "batch", "textures"]


def fresh(folder):
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir(parents=True)


def convert_command(skp2obj, path, out_dir):
    return [skp2obj, "--texture-dir", out_dir / "textures", "-o", out_dir, path]


def count_triangles(obj_path):
    """Triangles of an OBJ file: a face of n corners is n - 2 triangles."""
    triangles = 0
    with open(obj_path, "rb") as obj:
        for line in obj:
            if line.startswith(b"f "):
                triangles += len(line.split()) - 3
    return triangles


def make_models(skpsample, work):
    models = []
    for kind, option, per_unit in (("grid", "--grid", 2), ("nested", "--nested", 10_000)):
        for label, triangles in SIZES:
            path = work / f"{kind}-{label}.skp"
            if not path.exists():
                print(f"writing {path.name} ...", file=sys.stderr, flush=True)
                partial = path.with_suffix(".part")
                subprocess.run([skpsample, option, str(triangles // per_unit), partial], check=True)
                partial.rename(path)
            models.append((kind, f"{kind}-{label}", path))
    return models


def medians(samples):
    """(wall, cpu, peak) medians of run_measured results."""
    return tuple(statistics.median(s[i] for s in samples) for i in range(3))


def print_pair(builds, runs, indent=0):
    """With two builds, the after / before ratios of wall and processor time over pairs of
    neighbouring runs; runs maps a build's label to its run_measured results."""
    if len(builds) < 2:
        return
    before, after = runs[builds[0][0]], runs[builds[1][0]]
    wall = paired_ratios([s[0] for s in after], [s[0] for s in before])
    cpu = paired_ratios([s[1] for s in after], [s[1] for s in before])
    print(f"{'':{indent}}after / before: wall {wall[0]:.2f} ({wall[1]:.2f} to {wall[2]:.2f}), "
          f"cpu {cpu[0]:.2f} ({cpu[1]:.2f} to {cpu[2]:.2f})", flush=True)


def measure_models(args, builds, out_dir):
    skpsample = args.bin / "skpsample"
    models = make_models(skpsample, args.work)
    sample = args.fixtures / LARGEST_SAMPLE
    if sample.exists():
        models.append(("sample", sample.stem, sample))
    else:
        print(f"note: {sample} not found, the real sample is left out", file=sys.stderr)
    if args.only:
        models = [m for m in models if args.only in m[1]]

    print(f"\n{'model':40} {'build':>6} {'triangles':>10} {'wall s':>8} {'cpu s':>8} "
          f"{'us/tri':>8} {'peak MB':>8} {'B/tri':>7}")
    per_triangle = {}
    for kind, name, path in models:
        runs = {label: [] for label, _ in builds}
        for _ in range(args.runs):
            for label, bin_dir in builds:
                fresh(out_dir)
                runs[label].append(run_measured(convert_command(bin_dir / "skp2obj", path, out_dir),
                                                args.launcher))
        triangles = max(count_triangles(out_dir / (path.stem + ".obj")), 1)
        for label, _ in builds:
            wall, cpu, peak = medians(runs[label])
            micros = wall * 1e6 / triangles
            print(f"{name:40} {label:>6} {triangles:>10} {wall:>8.3f} {cpu:>8.3f} "
                  f"{micros:>8.3f} {peak / 1e6:>8.1f} {peak / triangles:>7.0f}", flush=True)
            per_triangle.setdefault((kind, label), []).append((micros, cpu / triangles))
        print_pair(builds, runs, 41)
    shutil.rmtree(out_dir, ignore_errors=True)
    for kind in ("grid", "nested"):
        for label, _ in builds:
            figures = per_triangle.get((kind, label), [])
            if len(figures) >= 2:
                print(f"{kind} ({label}): cost per triangle, largest / smallest: "
                      f"wall {figures[-1][0] / figures[0][0]:.2f}, "
                      f"cpu {figures[-1][1] / figures[0][1]:.2f}")


def measure_startup(args, builds, out_dir):
    floor = args.bin / "ReadWholeFile"
    if not floor.exists():
        print(f"note: {floor} not found (build the target ReadWholeFile); start-up left out",
              file=sys.stderr)
        return
    print(f"\n{'small model':22} {'program':>8} {'wall ms':>8} {'cpu ms':>8} {'peak MB':>8} "
          f"{'wall/floor':>11} {'cpu/floor':>10}")
    for title, name in STARTUP_SAMPLES:
        path = args.fixtures / name
        if not path.exists():
            print(f"note: {path} not found", file=sys.stderr)
            continue
        programs = [("floor", [floor, path])]
        programs += [(label, convert_command(bin_dir / "skp2obj", path, out_dir))
                     for label, bin_dir in builds]
        runs = {label: [] for label, _ in programs}
        for _ in range(args.startup_runs):
            for label, command in programs:
                # A fresh folder each time: replacing the files of the run before would add the
                # file system's flush of replaced files to the figures.
                fresh(out_dir)
                runs[label].append(run_measured(command, args.launcher))
        for label, _ in programs:
            wall, cpu, peak = medians(runs[label])
            row = f"{title:22} {label:>8} {wall * 1e3:>8.2f} {cpu * 1e3:>8.2f} {peak / 2**20:>8.2f}"
            if label != "floor":
                to_wall = paired_ratios([s[0] for s in runs[label]], [s[0] for s in runs["floor"]])
                to_cpu = paired_ratios([s[1] for s in runs[label]], [s[1] for s in runs["floor"]])
                row += f" {to_wall[0]:>11.2f} {to_cpu[0]:>10.2f}"
            print(row, flush=True)
        print_pair(builds, runs, 23)
    shutil.rmtree(out_dir, ignore_errors=True)


def measure_batch(args, builds, out_dir):
    models = batch.batch_models(args.fixtures)
    jobs = 2
    figures = {label: {1: [], jobs: []} for label, _ in builds}
    for _ in range(args.batch_runs):
        for label, bin_dir in builds:
            for count in (1, jobs):
                figures[label][count].append(
                    batch.run_batch(bin_dir / "skp2obj", models, count, out_dir, args.launcher))
    shutil.rmtree(out_dir, ignore_errors=True)
    print(f"\nbatch of {len(models)} samples, {args.batch_runs} runs each")
    print(f"{'build':>6} {'workers':>7} {'wall s':>8} {'cpu s':>8} {'peak MB':>8}")
    for label, _ in builds:
        batch.report(figures[label], jobs, label)


def textured_samples(skp2obj, fixtures, out_dir):
    """The shared samples whose conversion writes at least one texture."""
    found = []
    for path in sorted(fixtures.glob("*.skp")):
        fresh(out_dir)
        result = subprocess.run(convert_command(skp2obj, path, out_dir),
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        textures = out_dir / "textures"
        if result.returncode == 0 and textures.is_dir() and any(textures.iterdir()):
            found.append(path)
    return found


def texture_stage(args, builds, out_dir):
    """Per sample and build: the texture stage of neighbouring runs. Each run with textures is
    paired with a run without them right next to it (the order alternating from pair to pair),
    and the stage and its share are taken pair by pair, then their median: a slow spell of a
    shared machine then falls on both halves of a pair instead of on one median."""
    samples = textured_samples(args.bin / "skp2obj", args.fixtures, out_dir)
    if args.only:
        samples = [path for path in samples if args.only in path.stem]
    print(f"\n{'textured sample':44} {'build':>6} {'wall s':>8} {'no tex s':>8} {'stage s':>8} "
          f"{'share':>6} {'cpu share':>9}")

    def run(bin_dir, path, with_textures):
        fresh(out_dir)
        command = [bin_dir / "skp2obj", "-o", out_dir, path]
        command[1:1] = (["--texture-dir", out_dir / "textures"] if with_textures
                        else ["--no-textures"])
        return run_measured(command, args.launcher)

    for path in samples:
        pairs = {label: [] for label, _ in builds}
        for number in range(args.texture_runs):
            for label, bin_dir in builds:
                order = (True, False) if number % 2 == 0 else (False, True)
                figures = {with_textures: run(bin_dir, path, with_textures)
                           for with_textures in order}
                pairs[label].append((figures[True], figures[False]))
        for label, _ in builds:
            kept = pairs[label]
            wall = statistics.median(textured[0] for textured, _ in kept)
            plain = statistics.median(bare[0] for _, bare in kept)
            stage = statistics.median(max(textured[0] - bare[0], 0.0) for textured, bare in kept)
            share = statistics.median(max(textured[0] - bare[0], 0.0) / textured[0]
                                      for textured, bare in kept)
            cpu_share = statistics.median(max(textured[1] - bare[1], 0.0) / textured[1]
                                          for textured, bare in kept)
            print(f"{path.stem[:44]:44} {label:>6} {wall:>8.3f} {plain:>8.3f} {stage:>8.3f} "
                  f"{100 * share:>5.0f}% {100 * cpu_share:>8.0f}%", flush=True)
    shutil.rmtree(out_dir, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--bin", required=True, type=pathlib.Path,
                        help="folder with skp2obj, skpsample, the reader library, ReadWholeFile "
                             "and RunMeasured")
    parser.add_argument("--before", type=pathlib.Path,
                        help="a second build's bin folder, run alternately with --bin")
    parser.add_argument("--sections", default=",".join(SECTIONS),
                        help="comma-separated, of: " + ", ".join(SECTIONS))
    parser.add_argument("--runs", type=int, default=3,
                        help="runs per model and build (median is shown)")
    parser.add_argument("--startup-runs", type=int, default=21,
                        help="runs per small model and program")
    parser.add_argument("--batch-runs", type=int, default=3, help="batch runs per worker count")
    parser.add_argument("--texture-runs", type=int, default=11,
                        help="pairs of runs (with and without textures) per textured sample and "
                             "build: most samples take milliseconds, whose differences need many")
    parser.add_argument("--work", type=pathlib.Path,
                        default=pathlib.Path(tempfile.gettempdir()) / "velmar-pipeline-bench")
    parser.add_argument("--fixtures", type=pathlib.Path,
                        default=pathlib.Path(__file__).resolve().parents[2] / "shared/fixtures/skp",
                        help="folder of the shared samples")
    parser.add_argument("--only", help="models and textured samples: only those whose name "
                                       "contains this text")
    parser.add_argument("--out", type=pathlib.Path,
                        help="where the output is written (default: a folder in the work "
                             "folder); a folder in memory (/dev/shm) leaves the disk out")
    parser.add_argument("--textures-only", action="store_true",
                        help="the same as --sections textures")
    args = parser.parse_args()

    sections = ["textures"] if args.textures_only else args.sections.split(",")
    unknown = [s for s in sections if s not in SECTIONS]
    if unknown:
        parser.error(f"unknown section {', '.join(unknown)}; known: {', '.join(SECTIONS)}")
    builds = [("after" if args.before else "this", args.bin)]
    if args.before:
        builds.insert(0, ("before", args.before))
    args.launcher = args.bin / "RunMeasured"
    if not args.launcher.exists():
        print(f"note: {args.launcher} not found (build the target RunMeasured): peaks cannot "
              f"read below this script's size", file=sys.stderr)
        args.launcher = None
    args.work.mkdir(parents=True, exist_ok=True)
    out_dir = args.out or args.work / "out"
    measures = {"models": measure_models, "startup": measure_startup, "batch": measure_batch,
                "textures": texture_stage}
    for section in SECTIONS:
        if section in sections:
            measures[section](args, builds, out_dir)


if __name__ == "__main__":
    main()
