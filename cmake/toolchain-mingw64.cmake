# The same sources as 64-bit Windows programs. Used only to run the test
# suite on hosts whose kernel cannot execute 32-bit code (Wine's 32-bit
# loader is a 32-bit Linux program); the deliverables are always the 32-bit
# build, which also compiles every test and checks every record layout.
set(VANTORA_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw-common.cmake)
