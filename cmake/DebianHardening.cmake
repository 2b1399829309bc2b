# Debian's hardening flags (dpkg-buildflags with every hardening feature: stack protector,
# _FORTIFY_SOURCE, format checks, full RELRO with immediate binding) for the folders added after it, as
# Debian's own packages are built. Optimisation and debug information stay the build type's, and file
# names are already mapped by the tree's own option, so those flags of dpkg-buildflags are left out.
option(NIMBREL_DEBIAN_HARDENING "Build with Debian's hardening flags" ON)
find_program(NIMBREL_DPKG_BUILDFLAGS dpkg-buildflags)
if(NIMBREL_DEBIAN_HARDENING AND NIMBREL_DPKG_BUILDFLAGS AND NOT NIMBREL_FUZZ)
  foreach(kind IN ITEMS CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all ${NIMBREL_DPKG_BUILDFLAGS} --get ${kind}
      OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    list(FILTER flags EXCLUDE REGEX "^(-g.*|-O.*|-ffile-prefix-map=.*)$")
    # Fortified functions need an optimised build; a debug build would only warn about it.
    if(CMAKE_BUILD_TYPE STREQUAL "Debug")
      list(FILTER flags EXCLUDE REGEX "^-D_FORTIFY_SOURCE")
    endif()
    if(kind STREQUAL "LDFLAGS")
      add_link_options(${flags})
    else()
      add_compile_options(${flags})
    endif()
  endforeach()
endif()
