# vantora_add_test(NAME SOURCES ... LIBS ... [OWN_MAIN] [TIMEOUT s])
# One GoogleTest program is one CTest test: Wine starts once per program, not
# once per case. Tests get the fixture folder of their source directory and a
# scratch folder in the build tree, both as Windows paths.
function(vantora_add_test name)
  cmake_parse_arguments(T "OWN_MAIN" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE vantora_test_support ${T_LIBS} GTest::gtest GTest::gmock)
  if(NOT T_OWN_MAIN)
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  vantora_wine_path(data_dir ${CMAKE_CURRENT_SOURCE_DIR}/data)
  set(data_dir_source ${CMAKE_CURRENT_BINARY_DIR}/${name}_data_dir.cpp)
  file(CONFIGURE OUTPUT ${data_dir_source} CONTENT [[
// Made by the build: the fixture folder of this test program.
#include <string>

namespace testsupport {
std::string data_dir() { return "@data_dir@"; }
}  // namespace testsupport
]] @ONLY)
  target_sources(${name} PRIVATE ${data_dir_source})
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT})
endfunction()

# Python's email package as the referee of messages a test program wrote: the
# program starts the host's python3 under Wine's drive Z: on copies in a
# folder of its own (tests/engine/compose/mime_referee.h).
function(vantora_uses_mime_referee target)
  find_program(python3_program python3 REQUIRED)
  set(referee_dir ${CMAKE_CURRENT_BINARY_DIR}/mime-referee)
  file(MAKE_DIRECTORY ${referee_dir})
  vantora_wine_path(python_win ${python3_program})
  vantora_wine_path(referee_dir_win ${referee_dir})
  target_compile_definitions(${target} PRIVATE
    "PYTHON_WIN=\"${python_win}\""
    "REFEREE_SCRIPT=\"${CMAKE_SOURCE_DIR}/tests/engine/compose/mime_referee.py\""
    "REFEREE_DIR_UNIX=\"${referee_dir}\""
    "REFEREE_DIR_WIN=\"${referee_dir_win}\"")
endfunction()
