#!/usr/bin/env bash
# Drives the real program on a virtual X display as a person would: finds its
# windows by title, types into them, presses keys, and checks the exit code the
# host would see. Screenshots of what the user saw are left in OUTPUT_DIR.
# Usage: xvfb_dialogs.sh PROGRAM OUTPUT_DIR [MODEL SAMPLE_WRITER OBJ_CHECK]
# MODEL is converted through the dialog (the project's sample, written by
# SAMPLE_WRITER, when MODEL does not exist); OBJ_CHECK reads the OBJ back.
# Exit codes: 0 passed, 1 failed, 77 skipped (no Xvfb, xdotool or ImageMagick).
set -uo pipefail

program="$(realpath "$1")"
out="$2"
model="${3:-}"
sample_writer="${4:-}"
obj_check="${5:-}"
if [ ! -x "$program" ]; then
  echo "FAIL: $1 is not an executable"
  exit 1
fi

for tool in Xvfb xdotool import convert; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIP: $tool is not installed"
    exit 77
  fi
done

rm -rf "$out"
mkdir -p "$out"
work="$(mktemp -d)"
xvfb_pid=""
program_pid=""
cleanup() {
  [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 5 -screen 0 1024x768x24 -nolisten tcp 5>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
if [ ! -s "$work/display" ]; then
  echo "FAIL: Xvfb did not start"
  cat "$work/xvfb.log"
  exit 1
fi
export DISPLAY=":$(head -n 1 "$work/display")"
export QT_QPA_PLATFORM=xcb
unset QT_QUICK_BACKEND

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Starts the program with the given arguments in the background, in the work
# folder, where a failed read leaves its error log.
start() {
  (cd "$work" && exec timeout 60 "$program" "$@") >"$work/program.log" 2>&1 &
  program_pid=$!
}

# Prints the id of the visible window whose title is exactly $1, or fails.
find_window() {
  timeout 20 xdotool search --sync --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1
}

# Waits for the program and sets status to its exit code.
finish() {
  wait "$program_pid"
  status=$?
  program_pid=""
}

# Saves a picture of window $1 as $2 and fails when it shows a single colour.
screenshot() {
  import -window "$1" "$out/$2.png" 2>/dev/null
  local colours
  colours="$(convert "$out/$2.png" -format %k info: 2>/dev/null)"
  if [ "${colours:-0}" -lt 8 ]; then
    fail "$2: the window looks blank ($colours colours)"
  fi
}

# 1. About: the dialog shows, OK closes it, the mode succeeds.
start 4
window="$(find_window About)"
if [ -z "$window" ]; then
  fail "about: no window titled About"
else
  screenshot "$window" about
  xdotool windowfocus --sync "$window" key Return
fi
finish
[ "$status" = 0 ] || fail "about: exit code $status, expected 0"

# 2. The user cancels the file dialog: nothing is written, the host gets -1.
start 0 "$work/cancelled.obj"
window="$(find_window 'Import Google Sketchup File')"
if [ -z "$window" ]; then
  fail "cancel: no file dialog"
else
  screenshot "$window" file-dialog
  xdotool windowfocus --sync "$window" key Escape
fi
finish
[ "$status" = 255 ] || fail "cancel: exit code $status, expected 255 (-1)"
[ -e "$work/cancelled.obj" ] && fail "cancel: an output file was written"

# 3. The user picks a file that is not a model: the warning box, then -1.
printf 'not a model' >"$work/not a model.skp"
start 0 "$work/broken.obj"
window="$(find_window 'Import Google Sketchup File')"
if [ -z "$window" ]; then
  fail "bad file: no file dialog"
else
  xdotool windowfocus --sync "$window" type --delay 50 "$work/not a model.skp"
  xdotool key Return
  box="$(find_window 'Import Faild')"
  if [ -z "$box" ]; then
    fail "bad file: no warning box"
  else
    screenshot "$box" import-failed
    xdotool windowfocus --sync "$box" key Return
  fi
fi
finish
[ "$status" = 255 ] || fail "bad file: exit code $status, expected 255 (-1)"
[ -e "$work/broken.obj" ] && fail "bad file: an output file was written"

# 4. The user picks a real model: OBJ, MTL and textures are written, the host gets 0.
if [ -n "$model" ]; then
  if [ ! -f "$model" ]; then
    model="$work/sample.skp"
    "$sample_writer" "$model" || fail "convert: cannot write the sample model"
  fi
  mkdir -p "$work/tmp"
  TMPDIR="$work/tmp" start 0 "$work/converted.obj"
  window="$(find_window 'Import Google Sketchup File')"
  if [ -z "$window" ]; then
    fail "convert: no file dialog"
  else
    xdotool windowfocus --sync "$window" type --delay 50 "$model"
    screenshot "$window" convert-dialog
    xdotool key Return
  fi
  finish
  [ "$status" = 0 ] || fail "convert: exit code $status, expected 0"
  if [ ! -s "$work/converted.obj" ] || [ ! -s "$work/converted.mtl" ]; then
    fail "convert: no OBJ or MTL written"
  elif [ -n "$obj_check" ]; then
    "$obj_check" "$work/converted.obj" >"$out/converted-check.txt" 2>&1 ||
      fail "convert: the OBJ does not read back: $(cat "$out/converted-check.txt")"
  fi
fi

if [ "$failures" -ne 0 ]; then
  echo "program output:"
  cat "$work/program.log"
  exit 1
fi
echo "PASS: about, cancel, bad-file${model:+ and convert} scenarios"
