#!/usr/bin/env bash
# Builds the converter when needed and converts a model to OBJ + MTL.
# Usage: scripts/convert.sh [MODEL.skp [OUTPUT.obj]]
# With no model, converts a sample model that the project writes itself.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

bash scripts/install-deps.sh
cmake --preset dev >/dev/null
cmake --build --preset dev >/dev/null

bin="$root/build/dev/bin"
model="${1:-}"
if [ -z "$model" ]; then
  if [ ! -x "$bin/skpsample" ]; then
    echo "convert: the sample model writer is not built yet" >&2
    exit 2
  fi
  mkdir -p "$root/build/sample"
  model="$root/build/sample/sample.skp"
  "$bin/skpsample" "$model"
fi
output="${2:-${model%.*}.obj}"
exec "$bin/skp2obj" --portable "$model" "$output"
