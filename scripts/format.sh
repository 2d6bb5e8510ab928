#!/usr/bin/env bash
# Formats every C++ file of the project in place.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
git ls-files -z -- '*.cpp' '*.h' | xargs -0 -r clang-format -i
