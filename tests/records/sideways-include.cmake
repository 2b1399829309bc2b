# cmake -DTARGET=<name> -DCXX=<compiler> -DINCLUDES=<dir|...> -DHEADER=<header> -DEXPECT=<found|missing> -P sideways-include.cmake
# Compiles a file that includes HEADER with the include folders a target gets from what it links, and
# checks that the header is found, or that it is not (the target does not link its library).
string(MAKE_C_IDENTIFIER "${HEADER}" name)
set(probe ${CMAKE_CURRENT_BINARY_DIR}/sideways-${TARGET}-${name}.cpp)
file(WRITE ${probe} "#include \"${HEADER}\"\n")
set(flags)
string(REPLACE "|" ";" INCLUDES "${INCLUDES}")
foreach(dir IN LISTS INCLUDES)
  list(APPEND flags -I${dir})
endforeach()
# Only the preprocessor, and only the first file: is the header there at all?
execute_process(COMMAND ${CXX} -std=c++20 -E -M -MG ${flags} ${probe}
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
file(REMOVE ${probe})
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the probe did not run: ${errors}")
endif()
# With -MG a header that is not found is listed as written, without a folder in front of it.
string(REGEX MATCH "[^ \\\\\n]*/${HEADER}" found_at "${output}")
if(EXPECT STREQUAL "found" AND NOT found_at)
  message(FATAL_ERROR "${HEADER} is not found: ${output}")
elseif(EXPECT STREQUAL "missing" AND found_at)
  message(FATAL_ERROR "${HEADER} is found at ${found_at}, though the target does not link its library")
endif()
message(STATUS "${HEADER}: ${EXPECT}")
