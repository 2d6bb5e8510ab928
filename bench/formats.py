#!/usr/bin/env python3
"""OBJ against glTF: skp2obj on the generated 1 M-triangle models (one container, and placed
components) and on the sample with the most placements, once per format in turn (obj, glb,
gltf), each as its own process. Prints per model and format the wall and processor time (the
median of --runs), the peak resident memory and the size of the files written, and each glTF
figure as a ratio to the OBJ one from the same run (below 1.0: glTF costs less).

    python3 bench/formats.py --bin build/rel/bin [--runs 5] [--out /dev/shm/formats]

The OBJ runs take --units m --objects, so that both formats carry the same scene in the same
unit. The generated models are written once into the work folder and reused.
"""

import argparse
import pathlib
import shutil
import statistics
import subprocess
import tempfile

from measuring import run_measured

MODELS = [("grid-1M", "--grid", 500_000), ("nested-1M", "--nested", 100)]
SAMPLE = "classic-15-townhouse-sections-text.skp"
FORMATS = [("obj", ["--units", "m", "--objects"]), ("glb", ["--format", "glb"]),
           ("gltf", ["--format", "gltf"])]


def folder_bytes(folder):
    return sum(f.stat().st_size for f in folder.rglob("*") if f.is_file() and f.parent == folder)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--bin", required=True, type=pathlib.Path)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--work", type=pathlib.Path,
                        default=pathlib.Path(tempfile.gettempdir()) / "velmar-formats-bench")
    parser.add_argument("--fixtures", type=pathlib.Path,
                        default=pathlib.Path(__file__).resolve().parents[2] / "shared/fixtures/skp")
    parser.add_argument("--out", type=pathlib.Path)
    args = parser.parse_args()

    args.work.mkdir(parents=True, exist_ok=True)
    models = []
    for name, option, count in MODELS:
        path = args.work / f"{name}.skp"
        if not path.exists():
            partial = path.with_suffix(".part")
            subprocess.run([args.bin / "skpsample", option, str(count), partial], check=True)
            partial.rename(path)
        models.append((name, path))
    if (args.fixtures / SAMPLE).exists():
        models.append((pathlib.Path(SAMPLE).stem, args.fixtures / SAMPLE))

    out = args.out or args.work / "out"
    print(f"{'model':38} {'format':6} {'wall s':>7} {'cpu s':>7} {'peak MB':>8} {'file MB':>8}"
          f" {'wall':>6} {'cpu':>6} {'peak':>6} {'size':>6}")
    for name, path in models:
        runs = {fmt: [] for fmt, _ in FORMATS}
        sizes = {}
        for _ in range(args.runs):
            # Formats alternate, so that a change in the machine's load touches all alike.
            for fmt, options in FORMATS:
                folder = out / fmt
                shutil.rmtree(folder, ignore_errors=True)
                folder.mkdir(parents=True)
                command = [args.bin / "skp2obj", *options, "--texture-dir", out / "textures",
                           "-o", folder, path]
                runs[fmt].append(run_measured(command))
                # Images the OBJ refers to in the texture folder are not counted for any format.
                sizes[fmt] = folder_bytes(folder)
        base = None
        for fmt, _ in FORMATS:
            wall = statistics.median(r[0] for r in runs[fmt])
            cpu = statistics.median(r[1] for r in runs[fmt])
            peak = statistics.median(r[2] for r in runs[fmt])
            figures = (wall, cpu, peak, sizes[fmt])
            base = base or figures
            ratios = " ".join(f"{f / b:6.2f}" if b else "     -" for f, b in zip(figures, base))
            print(f"{name:38} {fmt:6} {wall:7.2f} {cpu:7.2f} {peak / 1e6:8.1f} "
                  f"{sizes[fmt] / 1e6:8.1f} {ratios}", flush=True)


if __name__ == "__main__":
    main()
