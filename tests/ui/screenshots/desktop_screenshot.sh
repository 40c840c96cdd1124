#!/usr/bin/env bash
# Runs tolvane.exe with its frame on a virtual X display and saves a picture
# of it with the core console, the statistics and the System Messages
# windows open, after it delivered the queued mail of two local users:
#   desktop_screenshot.sh BIN_DIR BUILD_DIR OUT_DIR
# The picture is OUT_DIR/tolvane-desktop.png. Exits 77 (skipped) when the X
# tools are missing.
set -euo pipefail
bin=$1 build=$2 out=$3

source "$(dirname "${BASH_SOURCE[0]}")/../../support/x11_wine_prefix.sh"
x11_wine_prefix "$build" "$out" xvfb-run import convert


app="$out/app" base="$out/base"
rm -rf "$app" "$base"
mkdir -p "$app" "$base/QUEUE" "$base/MAIL/alice" "$base/MAIL/bob"
cp "$bin/tolvane.exe" "$bin/TOLVANE.DAT" "$app/"
cp "$bin/tolvane_desktop_probe.exe" "$out/"
printf 'U;alice;Alice Example\r\nU;bob;Bob Example\r\n' >"$base/MAIL/ZEPHML.USR"
printf '[General]\r\nMYNAME: mail.test.example\r\nMAILQUEUE: %s\r\nNEWMAIL_PATH: %s\\~N\r\n\r\n[Tolvane]\r\nPOLL: 2\r\nLOGFILE: %s\r\n\r\n[Domains]\r\ntest.example: test.example\r\n' \
  "$(winpath "$base/QUEUE")" "$(winpath "$base/MAIL")" "$(winpath "$base/JOBS.LOG")" >"$base/TOLVANE.INI"
for i in 1 2 3; do
  for user in alice bob; do
    printf '$$ carol@far.example\r\nT %s@test.example\r\n\r\nFrom: Carol <carol@far.example>\r\nSubject: Note %s\r\n\r\nHello\r\n' \
      "$user" "$i" >"$base/QUEUE/$user$i.101"
  done
done

rm -f "$out"/tolvane-desktop.png "$out"/probe-*.txt
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  source "$X11_WINE_PREFIX_SCRIPT"
  app=$1 out=$2 base=$3
  desktop=(explorer /desktop=tolvane,1024x768)
  "$WINE_LOADER" "${desktop[@]}" "$(winpath "$app/tolvane.exe")" -D "$(winpath "$base")" >"$out/wine.log" 2>&1 &
  probe() {
    local report=$out/probe-$1.txt
    rm -f "$report"
    "$WINE_LOADER" "${desktop[@]}" "$(winpath "$out/tolvane_desktop_probe.exe")" "$(winpath "$report")" "$1" >>"$out/wine.log" 2>&1 &
    for _ in $(seq 1 90); do
      [ -s "$report" ] && break
      sleep 1
    done
  }
  # The mail is delivered within a few polls.
  for _ in $(seq 1 60); do
    [ "$(ls "$base/MAIL/bob" 2>/dev/null | grep -c CNM)" -ge 3 ] && break
    sleep 1
  done
  probe open
  sleep 3
  import -display "$DISPLAY" -window root "$out/tolvane-desktop.png"
  probe close
  sleep 3
  wineserver -k || true
  wait || true
' _ "$app" "$out" "$base"

status=0
for step in open; do
  report="$out/probe-$step.txt"
  if [ ! -s "$report" ]; then
    echo "probe $step wrote no report; Wine said:"
    cat "$out/wine.log"
    status=1
  elif [ "$(head -1 "$report" | tr -d '\r')" != ok ]; then
    echo "probe $step found:"
    cat "$report"
    status=1
  fi
done
if [ -s "$out/tolvane-desktop.png" ]; then
  echo "screenshot of the frame: $out/tolvane-desktop.png"
else
  echo "no picture"
  status=1
fi
exit $status
