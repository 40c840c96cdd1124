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
  target_compile_definitions(${name} PRIVATE "TEST_DATA_DIR=\"${data_dir}\"")
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT})
endfunction()
