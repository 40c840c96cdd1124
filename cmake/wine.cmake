# CTest runs the Windows test programs under Wine, in a prefix that belongs
# to this build tree (build-support/test.sh boots it and keeps one wineserver
# up for the whole run). A 32-bit build runs in a win32 prefix through Wine's
# 32-bit loader, a 64-bit test build through wine64.
set(VANTORA_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix CACHE PATH "Wine prefix for tests")
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(VANTORA_WINEARCH win32)
  set(VANTORA_WINE_LOADER /usr/lib/wine/wine)
else()
  set(VANTORA_WINEARCH win64)
  set(VANTORA_WINE_LOADER /usr/lib/wine/wine64)
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR
    /usr/bin/env WINEPREFIX=${VANTORA_WINEPREFIX} WINEARCH=${VANTORA_WINEARCH} WINEDEBUG=-all
    "WINEDLLOVERRIDES=mscoree,mshtml=" ${VANTORA_WINE_LOADER})
file(WRITE ${CMAKE_BINARY_DIR}/wine-env.sh
     "WINEPREFIX='${VANTORA_WINEPREFIX}'\nWINEARCH=${VANTORA_WINEARCH}\nWINE_LOADER='${VANTORA_WINE_LOADER}'\n")

# A Linux path as the test programs see it under Wine (drive Z: is the root).
function(vantora_wine_path out linux_path)
  string(REPLACE "/" "\\\\" p "${linux_path}")
  set(${out} "Z:${p}" PARENT_SCOPE)
endfunction()
