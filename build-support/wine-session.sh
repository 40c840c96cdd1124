# Sourced by the build scripts: the build tree's own Wine prefix with one
# wineserver kept up for the whole run. Programs need no display: the prefix
# uses Wine's null graphics driver unless a caller asks for a real one.
wine_session_start() {  # build-dir
  # WINEPREFIX, WINEARCH and WINE_LOADER as the build configured them.
  source "$1/wine-env.sh"
  export WINEPREFIX WINEARCH WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "wine: booting a $WINEARCH prefix in $WINEPREFIX"
    rm -rf "$WINEPREFIX"
    "$WINE_LOADER" wineboot -i >/dev/null 2>&1 </dev/null
    wineserver -w
    "$WINE_LOADER" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1 </dev/null
    wineserver -w
  fi
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w
  wineserver -p
  # Wine's own services (the service manager among them) start detached from
  # any pipe, or they would hold the caller's output open.
  "$WINE_LOADER" cmd /c exit >/dev/null 2>&1 </dev/null
}

wine_session_stop() {
  wineserver -k >/dev/null 2>&1 || true
}
