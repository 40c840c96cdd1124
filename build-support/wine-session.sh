# Sourced by the build scripts: the build tree's own Wine prefix with one
# wineserver kept up for the whole run. Programs need no display: the prefix
# uses Wine's null graphics driver unless a caller asks for a real one.
#
# The session also keeps Wine's default desktop open and its RPC service
# running from start to end. Otherwise Wine's desktop process (explorer.exe)
# ends a second after the last program and the next program that needs a
# window starts it again, and gives up on it after 10 s; Wine's service
# manager likewise gives a starting service 10 s. On a heavily loaded or an
# emulated machine both take longer, and the program then has no desktop
# ("The explorer process failed to start") or no COM. Starting them once,
# here, with no time limit, takes that wait out of every test.
#
# A script run from inside a session on the same prefix (the smoke steps run
# the demo) shares the caller's session and leaves ending it to the caller.
wine_session_start() {  # build-dir
  # WINEPREFIX, WINEARCH and WINE_LOADER as the build configured them.
  source "$1/wine-env.sh"
  export WINEPREFIX WINEARCH WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  wine_session_owner=0
  if [ "${VANTORA_WINE_SESSION:-}" = "$WINEPREFIX" ] && kill -0 "${VANTORA_WINE_SESSION_HOLDER:-0}" 2>/dev/null; then
    return 0
  fi
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "wine: booting a $WINEARCH prefix in $WINEPREFIX"
    rm -rf "$WINEPREFIX"
    "$WINE_LOADER" wineboot -i >/dev/null 2>&1 </dev/null
    wineserver -w
    "$WINE_LOADER" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1 </dev/null
    "$WINE_LOADER" reg add 'HKLM\System\CurrentControlSet\Control' /v ServicesPipeTimeout /t REG_DWORD /d 300000 /f \
      >/dev/null 2>&1 </dev/null
    wineserver -w
  fi
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w
  wineserver -p
  # Wine's own services (the service manager among them) start detached from
  # any pipe, or they would hold the caller's output open.
  timeout 600 "$WINE_LOADER" cmd /c exit >/dev/null 2>&1 </dev/null ||
    echo "wine: the session's first program failed or had not ended after 600 s"
  wine_session_hold_desktop
  wine_session_owner=1
}

# A program that only waits keeps the default desktop in use: "pause" reading
# a FIFO that it holds open itself never sees the end of its input. Then the
# desktop's owner is started directly (no program waits on it meanwhile), and
# the session is ready once it has loaded its display driver and the RPC
# service runs.
wine_session_hold_desktop() {
  local hold fd ready=0
  hold=$(mktemp -u "${TMPDIR:-/tmp}/wine-session-hold.XXXXXX")
  mkfifo "$hold"
  exec {fd}<>"$hold"
  rm -f "$hold"
  "$WINE_LOADER" cmd /c pause <&"$fd" >/dev/null 2>&1 &
  export VANTORA_WINE_SESSION="$WINEPREFIX" VANTORA_WINE_SESSION_HOLDER=$!
  exec {fd}<&-
  "$WINE_LOADER" explorer.exe /desktop </dev/null >/dev/null 2>&1 &
  local started=$SECONDS limit=${VANTORA_WINE_DESKTOP_WAIT:-600}
  while [ $((SECONDS - started)) -lt "$limit" ]; do
    if timeout 120 "$WINE_LOADER" reg query 'HKLM\System\CurrentControlSet\Control\Video' /s </dev/null 2>/dev/null |
         grep -q GraphicsDriver &&
       timeout 120 "$WINE_LOADER" sc query RpcSs </dev/null 2>/dev/null | grep -q RUNNING; then
      ready=1
      break
    fi
    sleep 1
  done
  [ "$ready" = 1 ] ||
    echo "wine: the desktop or the RPC service was not up after $limit s; programs that need them will fail"
}

wine_session_stop() {
  [ "${wine_session_owner:-0}" = 1 ] || return 0
  wineserver -k >/dev/null 2>&1 || true
  unset VANTORA_WINE_SESSION VANTORA_WINE_SESSION_HOLDER
  wine_session_owner=0
}
