#!/usr/bin/env bash
# Runs the core's list controls on a virtual X display and keeps a picture
# of the display:  screenshot.sh SHOTS_EXE BUILD_DIR OUT_DIR
# The program runs in a Wine prefix whose graphics driver is x11 (the
# suite's shared prefix has none), inside a Wine desktop so that the window
# has its title bar; it checks the lists through their data, saves its own
# picture, says when it is ready and waits for this script's picture:
#   OUT_DIR/list-controls-x11.png   the X display
#   OUT_DIR/header-and-tree-lists.png   the bench's picture (same run)
# Exits 77 (skipped) when the X tools are missing.
set -euo pipefail
exe=$1 build=$2 out=$3

source "$(dirname "${BASH_SOURCE[0]}")/../../support/x11_wine_prefix.sh"
x11_wine_prefix "$build" "$out" xvfb-run import identify

ready=$out/shots-ready.txt done=$out/shots-done.txt shot=$out/list-controls-x11.png
rm -f "$ready" "$done" "$shot" "$out/shots-report.xml"
export WINDOW_SHOTS_READY WINDOW_SHOTS_DONE
WINDOW_SHOTS_READY=$(winpath "$ready") WINDOW_SHOTS_DONE=$(winpath "$done")
xvfb-run -a -s "-screen 0 800x600x24" bash -c '
  source "$X11_WINE_PREFIX_SCRIPT"
  exe=$1 ready=$2 done=$3 shot=$4 log=$5 report=$6
  "$WINE_LOADER" explorer /desktop=tolvane,640x420 "$(winpath "$exe")" "--gtest_output=xml:$(winpath "$report")" >"$log" 2>&1 &
  for _ in $(seq 1 120); do
    [ -s "$ready" ] && break
    sleep 1
  done
  sleep 1
  import -display "$DISPLAY" -window root "$shot" || true
  touch "$done"
  wait || true
  wineserver -k || true
' _ "$exe" "$ready" "$done" "$shot" "$out/shots-wine.log" "$out/shots-report.xml"

status=0
if ! grep -q 'tests="1" failures="0"' "$out/shots-report.xml" 2>/dev/null; then
  echo "the list controls' checks did not pass on the X display:"
  cat "$out/shots-report.xml" "$out/shots-wine.log" 2>/dev/null || true
  status=1
fi
if [ ! -s "$shot" ]; then
  echo "no picture $shot"
  status=1
else
  # A picture of one colour shows nothing.
  colours=$(identify -format '%k' "$shot" 2>/dev/null || echo 0)
  if [ "${colours:-0}" -lt 8 ]; then
    echo "the picture $shot has only $colours colours"
    status=1
  fi
  echo "screenshot of the list controls: $shot"
fi
exit $status
