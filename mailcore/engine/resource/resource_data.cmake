# Resource data files are built from their readable item source by
# make_resource_file.py. tolvane_resource_file(TARGET OUTPUT SOURCE [generator
# options...]) adds a target that writes OUTPUT; tests use it for fixtures.
find_program(TOLVANE_PYTHON3 python3 REQUIRED)
set(TOLVANE_RESOURCE_GENERATOR ${CMAKE_CURRENT_LIST_DIR}/make_resource_file.py
    CACHE INTERNAL "resource data file generator")

function(tolvane_resource_file target output source)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${TOLVANE_PYTHON3} ${TOLVANE_RESOURCE_GENERATOR} ${source} ${output} ${ARGN}
    DEPENDS ${TOLVANE_RESOURCE_GENERATOR} ${source}
    COMMENT "Generating ${output}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${output})
endfunction()

# The files the core ships with, beside the programs.
tolvane_resource_file(tolvane_dat ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/TOLVANE.DAT
                      ${CMAKE_CURRENT_LIST_DIR}/data/tolvane_dat.items)
tolvane_resource_file(tolvane_charsets ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/WZF-LMTT.RSC
                      ${CMAKE_CURRENT_LIST_DIR}/data/wzf_lmtt.items)
