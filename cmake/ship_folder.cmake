# The 32-bit build's ship folder: ship/ holds exactly the files that ship
# (the shipped rows of tests/shipped/binaries/deliverables.toml and its
# [ship] data files), stripped; ship-debug/ their debug files. bin/ keeps
# every program unstripped beside the tests, which run from there.
if(NOT CMAKE_SIZEOF_VOID_P EQUAL 4)
  return()
endif()
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(VANTORA_SHIP_DIR ${CMAKE_BINARY_DIR}/ship)
set(VANTORA_SHIP_DEBUG_DIR ${CMAKE_BINARY_DIR}/ship-debug)
set(ship_table ${CMAKE_SOURCE_DIR}/tests/shipped/binaries/deliverables.toml)
set(ship_script ${CMAKE_SOURCE_DIR}/cmake/make_ship_folder.py)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ship_table})
# What the folder is made of, from the same table the script reads.
file(READ ${ship_table} table_text)
string(REGEX MATCHALL "file = \"[^\"/]+\"\nrole = \"shipped\"" shipped_rows "${table_text}")
set(ship_inputs)
foreach(row IN LISTS shipped_rows)
  string(REGEX REPLACE "file = \"([^\"]+)\".*" "\\1" name "${row}")
  list(APPEND ship_inputs ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${name})
endforeach()
# (the [ship] table's data list is on one line)
string(REGEX MATCH "\\[ship\\]\ndata = [^\n]*" ship_section "${table_text}")
string(REGEX MATCHALL "\"[^\"]+\"" ship_data "${ship_section}")
foreach(name IN LISTS ship_data)
  string(REPLACE "\"" "" name ${name})
  list(APPEND ship_inputs ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${name})
endforeach()
set(ship_stamp ${CMAKE_BINARY_DIR}/ship.stamp)
add_custom_command(
  OUTPUT ${ship_stamp}
  COMMAND Python3::Interpreter ${ship_script} ${CMAKE_OBJCOPY} ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}
          ${VANTORA_SHIP_DIR} ${VANTORA_SHIP_DEBUG_DIR}
  COMMAND ${CMAKE_COMMAND} -E touch ${ship_stamp}
  DEPENDS ${ship_inputs} ${ship_table} ${ship_script}
  COMMENT "Making the ship folder (stripped) and its debug files"
  VERBATIM)
add_custom_target(vantora_ship_folder ALL DEPENDS ${ship_stamp})
