#!/usr/bin/env bash
# Runs the mail-server core windowless on a fresh copy of the demo base
# directory in a built tree (demo-run.sh BUILD-DIR; demo.sh builds first):
# the core starts, delivers the demo's submissions, and is asked to stop the
# way an administrator would ("taskkill /pid <id>" without /f). Exits non-zero
# when the core did not start or did not end cleanly.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
run_dir=$(cd "$1" && pwd)
bin="$run_dir/bin"
demo="$run_dir/demo"
log="$run_dir/demo-core.log"
winpath() { echo "Z:${1//\//\\}"; }

# A fresh copy each run, with the demo's paths filled in.
rm -rf "$demo"
cp -r "$root/demo" "$demo"
demo_win=$(winpath "$demo")
sed -i "s|@DEMO@|${demo_win//\\/\\\\}|g" "$demo/TOLVANE.INI"
rm -f "$bin/Q32.RUN" "$bin/q32-ssu.run"

source "$root/build-support/wine-session.sh"
wine_session_start "$run_dir"
trap wine_session_stop EXIT
wine() { "$WINE_LOADER" "$@" </dev/null; }
# Each wait below gives up after a minute, stretched where programs run
# slower (VANTORA_TIMEOUT_SCALE, as in the emulated machine).
patience=$((60 * ${VANTORA_TIMEOUT_SCALE:-1}))
wait_for() {  # command...: polls until it succeeds or the patience is spent
  local deadline=$((SECONDS + patience))
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

echo
echo "== Starting the mail-server core: tolvane.exe -W -D $demo_win"
wine "$bin/tolvane.exe" -W -D "$demo_win" >"$log" 2>&1 &
core=$!
started_or_ended() { grep -q "running windowless" "$log" 2>/dev/null || ! kill -0 "$core" 2>/dev/null; }
wait_for started_or_ended || true
sed 's/^/   /' "$log"
if ! grep -q "running windowless" "$log"; then
  wait "$core" || echo "   the core ended with exit code $?"
  exit 1
fi

echo
echo "== While it runs"
echo "   run marker: $( [ -f "$bin/Q32.RUN" ] && echo "$bin/Q32.RUN exists" || echo "Q32.RUN missing")"
echo "   registry record HKCU\\Software\\Tolvane32:"
for item in Version BaseDir Command Queue; do
  value=$(wine reg query "HKCU\\Software\\Tolvane32\\$item" /ve 2>/dev/null | tr -d '\r' |
          sed -n 's/.*REG_SZ[[:space:]]*//p')
  printf '     %-8s %s\n' "$item" "$value"
done
# Two polls of 2 s take the submission files; wait for the deliveries.
delivered() { [ "$(find "$demo/MAIL" -name '*.CNM' | wc -l)" -ge 4 ]; }
wait_for delivered || true
echo
echo "== Delivered messages"
for file in $(find "$demo/MAIL" -name '*.CNM' | sort); do
  printf '   %-60s %s\n' "${file#$demo/}" "$(grep -m1 '^Subject:' "$file" | tr -d '\r')"
done
echo "   left in the queue: $(ls "$demo/QUEUE" | tr '\n' ' ')"
echo "   job log ($(winpath "$demo")\\JOBS.LOG):"
[ -f "$demo/JOBS.LOG" ] && sed 's/^/     /' "$demo/JOBS.LOG"

pid=$(sed -n 's/.*taskkill \/pid \([0-9]*\).*/\1/p' "$log" | head -n 1)
echo
echo "== Asking it to stop: taskkill /pid $pid"
# Wine's process list, when a stop goes wrong (Wine's tasklist is a stub).
wine_processes() {
  WINEDLLOVERRIDES="winedbg.exe=b" "$WINE_LOADER" winedbg --command "info process" </dev/null 2>/dev/null |
    sed 's/^/     /' || true
}
if ! wine taskkill /pid "$pid"; then
  echo "   taskkill failed; Wine's processes (ids in hex):"
  wine_processes
fi
# A core that does not end is a fault to report, not a reason to hang.
core_ended() { ! kill -0 "$core" 2>/dev/null; }
if ! wait_for core_ended; then
  echo "   the core has not ended $patience s after taskkill; Wine's processes (ids in hex):"
  wine_processes
  kill "$core" 2>/dev/null || true
fi
status=0
wait "$core" || status=$?
sed 's/^/   /' "$log" | tail -n +"$(( $(grep -n "running windowless" "$log" | cut -d: -f1) + 1 ))"
echo "   exit code $status; run marker: $( [ -f "$bin/Q32.RUN" ] && echo "Q32.RUN still there" || echo "Q32.RUN removed")"
echo
echo "The core's log of this run is in $log; the demo base directory is $demo."
[ "$status" -eq 0 ]
