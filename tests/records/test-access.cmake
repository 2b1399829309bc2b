# cmake -DSOURCE_DIR=<tree> -P test-access.cmake
# Fails when a test or benchmark can reach the engine's private state: an engine header that makes a
# test type its friend (or names gtest's FRIEND_TEST), or a source in tests/ or bench/ that goes
# through the delegate's field accessor. Tests drive the engine's services through their handlers and
# read them through their queries. The check's own fixtures (tests/records/fixtures) are not sources.
cmake_minimum_required(VERSION 3.25)
set(friend_pattern "friend[ \t][^;]*(Test|testing::)|FRIEND_TEST[ \t]*\\(")
set(accessor_pattern "AppDelegateTestAccess|delegateFields")
file(GLOB_RECURSE headers RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/engine/*.h ${SOURCE_DIR}/engine/*.hpp)
file(GLOB_RECURSE test_sources RELATIVE ${SOURCE_DIR}
  ${SOURCE_DIR}/tests/*.cpp ${SOURCE_DIR}/tests/*.h ${SOURCE_DIR}/tests/*.hpp
  ${SOURCE_DIR}/bench/*.cpp ${SOURCE_DIR}/bench/*.h ${SOURCE_DIR}/bench/*.hpp)
list(FILTER test_sources EXCLUDE REGEX "^tests/records/fixtures/")
if(NOT headers OR NOT test_sources)
  message(FATAL_ERROR "no engine headers or no test sources below ${SOURCE_DIR}")
endif()
# Every code line (comment lines left out) of `files` that matches `pattern`, stripped, as
# "file: line" without the line's semicolons (list separators here), appended to `out`.
function(append_matching_lines out files pattern)
  set(matches "${${out}}")
  foreach(file IN LISTS files)
    file(STRINGS ${SOURCE_DIR}/${file} lines REGEX "${pattern}")
    foreach(line IN LISTS lines)
      string(REPLACE ";" "" line "${line}")
      string(STRIP "${line}" line)
      if(NOT line MATCHES "^//")
        list(APPEND matches "${file}: ${line}")
      endif()
    endforeach()
  endforeach()
  set(${out} "${matches}" PARENT_SCOPE)
endfunction()

set(found "")
append_matching_lines(found "${headers}" "${friend_pattern}")
append_matching_lines(found "${test_sources}" "${accessor_pattern}")
if(found)
  list(JOIN found "\n  " found)
  message(FATAL_ERROR "test access into the engine's private state:\n  ${found}")
endif()
list(LENGTH headers header_count)
list(LENGTH test_sources test_count)
message(STATUS "${header_count} engine headers and ${test_count} test sources, no test reaches past a public interface")
