#!/usr/bin/env bash
# Builds the converter when needed and converts a model to OBJ + MTL with its
# textures beside it (skp2obj --portable).
# Usage: scripts/convert.sh [MODEL.skp [OUTPUT.obj]]
# With no model, converts a sample model that the project writes itself.
# Without OUTPUT, writes build/converted/NAME.obj. VELMAR_PRESET picks the
# CMake preset to build with (default: dev).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
preset="${VELMAR_PRESET:-dev}"
# Paths are taken relative to the caller's directory, before moving to the root.
caller="$PWD"
model="${1:+$(realpath -m -- "$1")}"
output="${2:+$(realpath -m -- "$2")}"
cd "$root"

bash scripts/install-deps.sh
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" --target skp2obj skpsample SketchUpReader >/dev/null

bin="$root/build/$preset/bin"
if [ -z "$model" ]; then
  mkdir -p "$root/build/sample"
  model="$root/build/sample/sample.skp"
  "$bin/skpsample" "$model"
fi
if [ -z "$output" ]; then
  name="$(basename -- "$model")"
  mkdir -p "$root/build/converted"
  output="$root/build/converted/$(printf '%s' "${name%.*}" | tr '[:space:]#' '_').obj"
fi
# From the caller's directory, so that relative paths mean what the caller meant.
cd "$caller"
"$bin/skp2obj" --portable "$model" "$output"
echo "convert: wrote $output"
