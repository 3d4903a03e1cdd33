#!/usr/bin/env bash
# Without a display, scripts/run and the program each say so in one line
# and end with a non-zero status, before building or showing anything.
set -u
root="$1"
program="$2"
fail=0
for command in "$root/scripts/run" "$program"; do
  output="$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$command" 2>&1)"
  status=$?
  lines="$(printf '%s\n' "$output" | wc -l)"
  if [ "$status" -eq 0 ] || [ "$lines" -ne 1 ] || ! printf '%s' "$output" | grep -q "no display"; then
    echo "$command: status $status, $lines lines: $output"
    fail=1
  fi
done
exit "$fail"
