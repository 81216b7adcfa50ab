# Run by cpack once the files are staged (CPACK_PRE_BUILD_SCRIPTS): removes from the program
# and its module the sections that Debian strips (dh_strip's --remove-section=.comment
# --remove-section=.note): the compilers' names and versions, of no use at run time. cpack
# has stripped the symbols already (CPACK_STRIP_FILES).
file(GLOB_RECURSE staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(file ${staged})
  if(IS_SYMLINK "${file}")
    continue()
  endif()
  # ELF files begin with 0x7f 'E' 'L' 'F'.
  file(READ "${file}" magic LIMIT 4 HEX)
  if(NOT magic STREQUAL "7f454c46")
    continue()
  endif()
  execute_process(
    COMMAND ${CPACK_ZELVAN_STRIP} --remove-section=.comment --remove-section=.note "${file}"
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "zelvan: ${CPACK_ZELVAN_STRIP} failed on ${file}")
  endif()
endforeach()
