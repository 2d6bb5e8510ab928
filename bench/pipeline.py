#!/usr/bin/env python3
"""Whole-pipeline benchmark: skp2obj on generated models of 10 k, 100 k and
1 M triangles (one container and placed components) and on the largest real
sample, each as its own process, so start-up, reading, the scene, the export
and the release of memory are all counted.

Then, for every shared sample that writes textures, the texture stage: the
wall time with textures less the wall time with --no-textures (medians of
--runs, the two alternating), and its share of the conversion. With
--before DIR a second build runs alternately with the first on the same
samples, so the figures of both come from one run.

Prints, per model: the wall time and the processor time (user + system),
each the median of --runs, microseconds of wall time per triangle, the
process's peak resident memory and its bytes per triangle, and per kind the
ratio of the cost per triangle at the largest size to the smallest (1.0 =
flat), in wall and in processor time. All figures come from this one run;
on a loaded machine the processor time is the steadier figure.

    python3 bench/pipeline.py --bin build/rel/bin [--runs 3] [--work DIR] [--out DIR]
                              [--before OTHER/bin] [--textures-only]

The generated models are written once into the work folder (default: a
folder in the system temporary folder) and reused by later runs.
"""

import argparse
import os
import pathlib
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

SIZES = [("10k", 10_000), ("100k", 100_000), ("1M", 1_000_000)]
LARGEST_SAMPLE = "modern-24-assembly-manual-template.skp"


def run_measured(command):
    """Runs command; returns (wall seconds, processor seconds, peak resident
    bytes of the child)."""
    start = time.monotonic()
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.monotonic() - start
    process.returncode = os.waitstatus_to_exitcode(status)
    stderr = process.stderr.read().decode(errors="replace")
    process.stderr.close()
    if process.returncode != 0:
        sys.exit(f"failed ({process.returncode}): {' '.join(map(str, command))}\n{stderr}")
    # ru_maxrss is in kilobytes on Linux.
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss * 1024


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


def textured_samples(skp2obj, fixtures, out_dir):
    """The shared samples whose conversion writes at least one texture."""
    found = []
    for path in sorted(fixtures.glob("*.skp")):
        shutil.rmtree(out_dir, ignore_errors=True)
        out_dir.mkdir(parents=True)
        result = subprocess.run([skp2obj, "--texture-dir", out_dir / "textures", "-o", out_dir, path],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        textures = out_dir / "textures"
        if result.returncode == 0 and textures.is_dir() and any(textures.iterdir()):
            found.append(path)
    return found


def texture_stage(builds, samples, runs, out_dir):
    """Per sample and build: median wall time with and without textures,
    each run of one build next to a run of every other."""
    print(f"\n{'textured sample':44} {'build':>6} {'wall s':>8} {'no tex s':>8} {'stage s':>8} "
          f"{'share':>6}")
    for path in samples:
        times = {label: ([], []) for label, _ in builds}
        for _ in range(runs):
            for label, skp2obj in builds:
                for with_textures, kept in ((True, times[label][0]), (False, times[label][1])):
                    shutil.rmtree(out_dir, ignore_errors=True)
                    out_dir.mkdir(parents=True)
                    command = [skp2obj, "-o", out_dir, path]
                    command[1:1] = (["--texture-dir", out_dir / "textures"] if with_textures
                                    else ["--no-textures"])
                    kept.append(run_measured(command)[0])
        for label, _ in builds:
            wall = statistics.median(times[label][0])
            plain = statistics.median(times[label][1])
            stage = max(wall - plain, 0.0)
            print(f"{path.stem[:44]:44} {label:>6} {wall:>8.3f} {plain:>8.3f} {stage:>8.3f} "
                  f"{100 * stage / wall:>5.0f}%", flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--bin", required=True, type=pathlib.Path,
                        help="folder with skp2obj, skpsample and the reader library")
    parser.add_argument("--runs", type=int, default=3, help="runs per model (median is shown)")
    parser.add_argument("--work", type=pathlib.Path,
                        default=pathlib.Path(tempfile.gettempdir()) / "velmar-pipeline-bench")
    parser.add_argument("--fixtures", type=pathlib.Path,
                        default=pathlib.Path(__file__).resolve().parents[2] / "shared/fixtures/skp",
                        help="folder holding " + LARGEST_SAMPLE)
    parser.add_argument("--only", help="run only models whose name contains this text")
    parser.add_argument("--out", type=pathlib.Path,
                        help="where the OBJ files are written (default: a folder in the work "
                             "folder); a folder in memory (/dev/shm) leaves the disk out")
    parser.add_argument("--before", type=pathlib.Path,
                        help="a second build's bin folder, run alternately with --bin on the "
                             "textured samples")
    parser.add_argument("--textures-only", action="store_true",
                        help="measure only the texture stage of the textured samples")
    args = parser.parse_args()

    skp2obj = args.bin / "skp2obj"
    skpsample = args.bin / "skpsample"
    args.work.mkdir(parents=True, exist_ok=True)
    out_dir = args.out or args.work / "out"
    if not args.textures_only:
        measure_models(args, skp2obj, skpsample, out_dir)
    samples = textured_samples(skp2obj, args.fixtures, out_dir)
    if args.only:
        samples = [path for path in samples if args.only in path.stem]
    builds = [("after" if args.before else "this", skp2obj)]
    if args.before:
        builds.insert(0, ("before", args.before / "skp2obj"))
    texture_stage(builds, samples, args.runs, out_dir)
    shutil.rmtree(out_dir, ignore_errors=True)


def measure_models(args, skp2obj, skpsample, out_dir):
    models = make_models(skpsample, args.work)
    sample = args.fixtures / LARGEST_SAMPLE
    if sample.exists():
        models.append(("sample", sample.stem, sample))
    else:
        print(f"note: {sample} not found, the real sample is left out", file=sys.stderr)
    if args.only:
        models = [m for m in models if args.only in m[1]]

    print(f"{'model':40} {'triangles':>10} {'wall s':>8} {'cpu s':>8} {'us/tri':>8} "
          f"{'peak MB':>8} {'B/tri':>7}")
    per_triangle = {}
    for kind, name, path in models:
        shutil.rmtree(out_dir, ignore_errors=True)
        out_dir.mkdir(parents=True)
        command = [skp2obj, "--texture-dir", out_dir / "textures", "-o", out_dir, path]
        samples = [run_measured(command) for _ in range(args.runs)]
        triangles = count_triangles(out_dir / (path.stem + ".obj"))
        wall = statistics.median(s[0] for s in samples)
        cpu = statistics.median(s[1] for s in samples)
        peak = statistics.median(s[2] for s in samples)
        micros = wall * 1e6 / max(triangles, 1)
        print(f"{name:40} {triangles:>10} {wall:>8.3f} {cpu:>8.3f} {micros:>8.3f} "
              f"{peak / 1e6:>8.1f} {peak / max(triangles, 1):>7.0f}", flush=True)
        per_triangle.setdefault(kind, []).append((micros, cpu / max(triangles, 1)))
    shutil.rmtree(out_dir, ignore_errors=True)
    for kind in ("grid", "nested"):
        figures = per_triangle.get(kind, [])
        if len(figures) >= 2:
            print(f"{kind}: cost per triangle, largest / smallest: "
                  f"wall {figures[-1][0] / figures[0][0]:.2f}, cpu {figures[-1][1] / figures[0][1]:.2f}")


if __name__ == "__main__":
    main()
