# Cross-compiles the deliverables: 32-bit Windows programs built with
# mingw-w64 (i686, POSIX threads, fully static runtime).
set(VANTORA_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR x86)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw-common.cmake)
