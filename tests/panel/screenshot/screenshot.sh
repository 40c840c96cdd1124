#!/usr/bin/env bash
# Runs vantora.exe on a virtual X display and saves pictures of it:
#   screenshot.sh BIN_DIR BUILD_DIR OUT_DIR
# The panel runs from a folder of its own with its language files, settings
# in which the web, database and mail servers are set up (in process mode)
# and the FTP server is not, and the stand-in web and mail servers running:
# so its groups show running (green), stopped (red), not set up (blue) and
# running. It runs in a Wine prefix whose graphics driver is x11 (the suite's
# shared prefix has none), inside a Wine desktop so that the window has its
# title bar. A probe in the same desktop checks the window through the
# window tree before each picture:
#   vantora-main-de.png  German, as started
#   vantora-main-en.png  after Languages > English was chosen at run time
# and the settings must then hold lang "en". Exits 77 (skipped) when the X
# tools are missing.
set -euo pipefail
bin=$1 build=$2 out=$3

source "$(dirname "${BASH_SOURCE[0]}")/../../support/x11_wine_prefix.sh"
x11_wine_prefix "$build" "$out" xvfb-run import identify convert python3

app="$out/app"
rm -rf "$app"
mkdir -p "$app/Apache2/bin" "$app/Apache2/conf" "$app/mysql/bin" "$app/Tolvane"
cp "$bin/vantora.exe" "$bin/settings.s3db" "$app/"
cp -r "$bin/lang" "$app/"
cp "$bin/standins/httpd.exe" "$app/Apache2/bin/"
cp "$bin/standins/mysqld.exe" "$app/mysql/bin/"
cp "$bin/standins/tolvane.exe" "$app/Tolvane/"
cp "$bin/panel_window_probe.exe" "$out/"
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
printf 'Listen %s\r\n' "$port" >"$app/Apache2/conf/httpd.conf"
python3 - "$app/settings.s3db" <<'PY'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
for key, value in {"lang": "de", "firstrun_done": "1",
                   "apache_install": "1", "apache_service": "0",
                   "mysql_install": "1", "mysql_service": "0",
                   "filezilla_install": "0", "filezilla_service": "0",
                   "tolvane_install": "1", "tolvane_service": "0"}.items():
    db.execute("UPDATE general SET value = ? WHERE setting = ?", (value, key))
db.commit()
PY

rm -f "$out"/vantora-main-*.png "$out"/probe-*.txt
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  source "$X11_WINE_PREFIX_SCRIPT"
  app=$1 out=$2
  desktop=(explorer /desktop=vantora,800x600)
  # The stand-in servers first, as started before the panel.
  "$WINE_LOADER" "${desktop[@]}" "$(winpath "$app/Apache2/bin/httpd.exe")" >"$out/wine-servers.log" 2>&1 &
  sleep 2
  "$WINE_LOADER" "${desktop[@]}" "$(winpath "$app/Tolvane/tolvane.exe")" >>"$out/wine-servers.log" 2>&1 &
  sleep 1
  "$WINE_LOADER" "${desktop[@]}" "$(winpath "$app/vantora.exe")" >"$out/wine.log" 2>&1 &
  # Runs the probe in the panel'"'"'s desktop and waits for its report.
  probe() {
    local report=$out/probe-$1.txt
    shift
    rm -f "$report"
    "$WINE_LOADER" "${desktop[@]}" "$(winpath "$out/panel_window_probe.exe")" "$(winpath "$report")" "$@" >>"$out/wine.log" 2>&1 &
    for _ in $(seq 1 90); do
      [ -s "$report" ] && break
      sleep 1
    done
  }
  probe de check de running stopped notsetup running
  sleep 1
  import -display "$DISPLAY" -window root "$out/vantora-main-de.png"
  probe switch english
  probe en check en running stopped notsetup running
  sleep 1
  import -display "$DISPLAY" -window root "$out/vantora-main-en.png"
  probe close close
  sleep 3
  wineserver -k || true
  wait || true
' _ "$app" "$out"

status=0
for step in de switch en close; do
  report="$out/probe-$step.txt"
  if [ ! -s "$report" ]; then
    echo "probe $step wrote no report; Wine said:"
    cat "$out/wine.log"
    status=1
    continue
  fi
  # The probe writes UTF-8 with a byte-order mark.
  if [ "$(head -1 "$report" | tr -d '\r\357\273\277')" != ok ]; then
    echo "probe $step found:"
    cat "$report"
    status=1
  fi
done

# Each status label's colour is its state: green, red, blue, green.
colours=(008000 FF0000 0000FF 008000)
for lang in de en; do
  shot="$out/vantora-main-$lang.png"
  [ -s "$shot" ] || { echo "no picture $shot"; status=1; continue; }
  echo "screenshot of the panel: $shot"
  read -r -a rect < <(tail -1 "$out/probe-$lang.txt" | tr -d '\r\357\273\277')
  for i in 0 1 2 3; do
    x=${rect[$((1 + 4 * i))]:-0} y=${rect[$((2 + 4 * i))]:-0} wd=${rect[$((3 + 4 * i))]:-1} ht=${rect[$((4 + 4 * i))]:-1}
    found=$(convert "$shot" -crop "${wd}x${ht}+${x}+${y}" +repage -unique-colors txt:- 2>/dev/null | grep -ci "#${colours[$i]}" || true)
    if [ "$found" -eq 0 ]; then
      echo "$lang: the status label of group $((i + 1)) at ${x},${y} shows no #${colours[$i]}"
      status=1
    fi
  done
done

lang=$(python3 -c 'import sqlite3,sys; print(sqlite3.connect(sys.argv[1]).execute("SELECT value FROM general WHERE setting = ?", ("lang",)).fetchone()[0])' "$app/settings.s3db")
if [ "$lang" != en ]; then
  echo "the language chosen at run time was not stored: lang is \"$lang\""
  status=1
fi
exit $status
