#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
# Usage: scripts/test.sh [ctest arguments...]   (e.g. -L unit)
# With CI=true it also checks the formatting first and, after the main run,
# builds the reader library's tests, the fuzz replays and the import's tests with clang and
# AddressSanitizer + UndefinedBehaviorSanitizer and runs them.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

bash scripts/install-deps.sh

preset=dev
if [ "${CI:-}" = "true" ]; then
  preset=ci
  bash scripts/check-format.sh
fi

cmake --preset "$preset"
cmake --build --preset "$preset"
ctest --preset "$preset" "$@"

if [ "${CI:-}" = "true" ]; then
  # Leaks count as failures; a UB report stops the program (the build also
  # passes -fno-sanitize-recover) and prints where it happened.
  export ASAN_OPTIONS="detect_leaks=1"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  cmake --preset asan
  # The import's tests run against the scriptable stand-in library; Qt from
  # the distribution is not instrumented, which leaves our code checked.
  cmake --build --preset asan --target skpreader_tests skpreader_fuzz_replays sketchup_tests
  # Only the folders whose programs were built: the other folders' tests
  # would report their executables as not built.
  for folder in skpreader sketchup; do
    ctest --test-dir "build/asan/tests/$folder" --output-on-failure -j 2 --timeout 600
  done
fi
