# Debian's hardening flags, as dpkg-buildflags gives them with every hardening feature on
# (DEB_BUILD_MAINT_OPTIONS=hardening=+all): _FORTIFY_SOURCE, the stack protector, format
# checks, and a read-only relocation table bound at start-up (relro, bindnow). Included
# before any target, so that the program, its module and what the tests link are built alike.
# The fortified functions need the optimiser: builds without it (Debug, the sanitizers') are
# left as they are, as they are where dpkg-buildflags is missing.
option(ZELVAN_HARDENING "Build with Debian's hardening flags (dpkg-buildflags)" ON)
find_program(DPKG_BUILDFLAGS dpkg-buildflags)
# 1 when the flags are applied, for the package test.
set(ZELVAN_HARDENED 0)
if(ZELVAN_HARDENING AND DPKG_BUILDFLAGS AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
  set(ZELVAN_HARDENED 1)
  foreach(kind CPPFLAGS CFLAGS CXXFLAGS LDFLAGS)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
        ${DPKG_BUILDFLAGS} --get ${kind}
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
      OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "zelvan: dpkg-buildflags --get ${kind} failed")
    endif()
    separate_arguments(debian_${kind} UNIX_COMMAND "${flags}")
  endforeach()
  # The optimisation and debug levels stay the build type's.
  list(FILTER debian_CFLAGS EXCLUDE REGEX "^-(O|g)")
  list(FILTER debian_CXXFLAGS EXCLUDE REGEX "^-(O|g)")
  add_compile_options(${debian_CPPFLAGS} "$<$<COMPILE_LANGUAGE:C>:${debian_CFLAGS}>"
    "$<$<COMPILE_LANGUAGE:CXX>:${debian_CXXFLAGS}>")
  add_link_options(${debian_LDFLAGS})
  message(STATUS "zelvan: hardening flags: ${debian_CPPFLAGS} ${debian_CXXFLAGS} ${debian_LDFLAGS}")
endif()
