#!/usr/bin/env bash
# Starts vantora.exe on a virtual X display and saves a picture of it:
#   screenshot.sh BIN_DIR BUILD_DIR OUT_DIR
# The panel runs with its shipped settings.s3db in a Wine prefix of its own
# whose graphics driver is x11 (the suite's shared prefix has none), inside a
# Wine desktop so that the window has its title bar. Exits 77 (skipped) when
# the X tools are missing.
set -euo pipefail
bin=$1 build=$2 out=$3

for tool in xvfb-run import identify; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIPPED: $tool is not installed (packages xvfb, imagemagick)"
    exit 77
  fi
done

source "$build/wine-env.sh"
shared_prefix=$WINEPREFIX
export WINEARCH WINE_LOADER WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPREFIX="$out/x11-prefix"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  rm -rf "$WINEPREFIX"
  mkdir -p "$WINEPREFIX"
  # Other tests create and remove scratch folders under Temp while this copy
  # runs; those are left out, and a file that changes meanwhile is no error.
  tar -C "$shared_prefix" --exclude='drive_c/users/*/Temp/*' --ignore-failed-read --warning=none \
      -cf - drive_c dosdevices system.reg user.reg userdef.reg | tar -C "$WINEPREFIX" -xf - || true
  [ -f "$WINEPREFIX/system.reg" ] || { echo "could not copy the Wine prefix"; exit 1; }
  # Wine updates a prefix that moved; do it now, without a display, so its
  # progress box is not what the picture shows.
  "$WINE_LOADER" wineboot -u </dev/null >/dev/null 2>&1 || true
  wineserver -w || true
  sed -i 's/^"Graphics"="null"/"Graphics"="x11"/' "$WINEPREFIX/user.reg"
fi

app="$out/app"
rm -rf "$app"
mkdir -p "$app"
cp "$bin/vantora.exe" "$bin/settings.s3db" "$app/"
cp -r "$bin/lang" "$app/"
exe="Z:$(echo "$app/vantora.exe" | tr / '\\')"
shot="$out/vantora-main-window.png"
rm -f "$shot"

xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  "$WINE_LOADER" explorer /desktop=vantora,800x600 "$1" >"$2/wine.log" 2>&1 &
  # The bare desktop is one colour; wait until a window has been drawn on it.
  for _ in $(seq 1 60); do
    sleep 1
    import -display "$DISPLAY" -window root "$3" 2>/dev/null || continue
    [ "$(identify -format %k "$3")" -ge 8 ] && break
  done
  sleep 2
  import -display "$DISPLAY" -window root "$3"
  wineserver -k || true
  wait || true
' _ "$exe" "$out" "$shot"

if [ ! -s "$shot" ]; then
  echo "no screenshot was taken; Wine said:"
  cat "$out/wine.log"
  exit 1
fi
colours=$(identify -format '%k' "$shot")
echo "screenshot of the panel: $shot ($colours colours)"
# An empty desktop is a single colour; the window brings its frame, controls and text.
if [ "$colours" -lt 8 ]; then
  echo "the screenshot shows no window"
  exit 1
fi
