# Sourced by the screenshot scripts: checks for the X tools, then points
# WINEPREFIX at a copy of the build's shared prefix under OUT_DIR whose
# graphics driver is x11 (the suite's shared prefix has none):
#   x11_wine_prefix BUILD_DIR OUT_DIR TOOL...
# Exits 77 (skipped) when a tool is missing. Exports WINEARCH, WINE_LOADER,
# WINEDEBUG, WINEDLLOVERRIDES and WINEPREFIX, and defines winpath.
x11_wine_prefix() {
  local build=$1 out=$2 tool shared_prefix
  shift 2
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null 2>&1; then
      echo "SKIPPED: $tool is not installed (packages xvfb, imagemagick)"
      exit 77
    fi
  done
  source "$build/wine-env.sh"
  shared_prefix=$WINEPREFIX
  export WINEARCH WINE_LOADER WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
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
}

winpath() { echo "Z:$(echo "$1" | tr / '\\')"; }
# Shells started under xvfb-run (a plain sh script, which drops exported
# functions) source this file again through this variable for winpath.
export X11_WINE_PREFIX_SCRIPT="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/x11_wine_prefix.sh"
