# Helpers shared by every folder of the tree.

# In the fuzz build every library is instrumented, so the fuzzers see coverage inside the code they drive.
if(NIMBREL_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address)
  add_link_options(-fsanitize=address)
endif()

# nimbrel_header_root(<out-var> <folder>)
# An include folder in the build tree that holds the tree's <folder> under its own path and nothing
# else, so that "shared/kit/AppLogger.h" is found there only for a target that links shared/kit.
function(nimbrel_header_root out folder)
  string(MAKE_C_IDENTIFIER "${folder}" name)
  set(root ${CMAKE_BINARY_DIR}/include/${name})
  if(NOT IS_SYMLINK ${root}/${folder})
    get_filename_component(parent ${root}/${folder} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  endif()
  set(${out} ${root} PARENT_SCOPE)
endfunction()

# nimbrel_target_header_root(<out-var> <name> <folder> <header>...)
# An include folder in the build tree that holds links to the given headers of the tree's <folder>
# under its own path and nothing else, for one library of a folder that holds several.
function(nimbrel_target_header_root out name folder)
  set(root ${CMAKE_BINARY_DIR}/include/${name})
  file(MAKE_DIRECTORY ${root}/${folder})
  file(GLOB present LIST_DIRECTORIES false RELATIVE ${root}/${folder} ${root}/${folder}/*)
  foreach(header IN LISTS present)
    if(NOT header IN_LIST ARGN)
      file(REMOVE ${root}/${folder}/${header})
    endif()
  endforeach()
  foreach(header IN LISTS ARGN)
    if(NOT IS_SYMLINK ${root}/${folder}/${header})
      file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder}/${header} ${root}/${folder}/${header} SYMBOLIC)
    endif()
  endforeach()
  set(${out} ${root} PARENT_SCOPE)
endfunction()

# nimbrel_expose_headers(<target> [PRIVATE])
# The headers of the current folder, included by their path from the repository root
# ("shared/kit/AppLogger.h"), for the target and (unless PRIVATE) for every target that links it.
function(nimbrel_expose_headers target)
  cmake_parse_arguments(ARG "PRIVATE" "" "" ${ARGN})
  file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  nimbrel_header_root(root ${folder})
  if(ARG_PRIVATE)
    target_include_directories(${target} PRIVATE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()

# The test helpers, and those of the folder (bench, fuzz) the program is in, which a test, benchmark or
# fuzz program includes by their path from the repository root ("tests/support/FileTestSupport.h").
function(nimbrel_expose_top_folder target)
  file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REGEX REPLACE "/.*" "" top "${folder}")
  foreach(helpers IN ITEMS tests ${top})
    nimbrel_header_root(root ${helpers})
    target_include_directories(${target} PRIVATE ${root})
  endforeach()
endfunction()

# nimbrel_library(<target> SOURCES ... [OWN_HEADERS [HEADERS ...] [PRIVATE_HEADERS ...]]
#                 [PUBLIC_DEPS ...] [PRIVATE_DEPS ...])
# A static library whose headers are included from the repository root ("shared/kit/AppLogger.h"):
# a target sees the headers of the libraries it links, and no others. A library shares its folder's
# headers, unless its folder holds several libraries: then each says OWN_HEADERS and has the headers
# named after its sources ("ThemeCartridge+Assets.cpp": ThemeCartridge+Assets.h, ThemeCartridge.h) and
# those it lists, and PRIVATE_HEADERS that only its own sources see.
function(nimbrel_library target)
  cmake_parse_arguments(ARG "OWN_HEADERS" "" "SOURCES;HEADERS;PRIVATE_HEADERS;PUBLIC_DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${target} STATIC ${ARG_SOURCES})
  # The helpers of tests and benchmarks see every test helper.
  if(CMAKE_CURRENT_SOURCE_DIR MATCHES "^${CMAKE_SOURCE_DIR}/(tests|bench|fuzz)/")
    nimbrel_header_root(root tests)
    target_include_directories(${target} PUBLIC ${root})
  elseif(ARG_OWN_HEADERS)
    set(headers ${ARG_HEADERS})
    foreach(source IN LISTS ARG_SOURCES)
      get_filename_component(name ${source} NAME_WE)
      string(REGEX REPLACE "\\+.*" "" base "${name}")
      foreach(header IN ITEMS ${name}.h ${base}.h)
        if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${header})
          list(APPEND headers ${header})
        endif()
      endforeach()
    endforeach()
    list(REMOVE_DUPLICATES headers)
    file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    nimbrel_target_header_root(root ${target} ${folder} ${headers})
    target_include_directories(${target} PUBLIC ${root})
    if(ARG_PRIVATE_HEADERS)
      nimbrel_target_header_root(root ${target}_private ${folder} ${ARG_PRIVATE_HEADERS})
      target_include_directories(${target} PRIVATE ${root})
    endif()
  else()
    nimbrel_expose_headers(${target})
  endif()
  target_link_libraries(${target} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# Mesa's software renderer (llvmpipe) starts one drawing thread per core unless told otherwise, so a
# parallel ctest of tests that draw would run cores × tests threads: each test gets this many, and a
# test of a folder that draws (NIMBREL_TESTS_DRAW set there, before its nimbrel_test calls) counts
# for as many processors in ctest's scheduling.
set(NIMBREL_TEST_RENDER_THREADS 2 CACHE STRING "Drawing threads of Mesa's software renderer in each test")

# nimbrel_test(<target> SOURCES ... [DEPS ...] [TIMEOUT seconds] [PROPERTIES name value ...])
# A GoogleTest executable. Every test runs through scripts/test-env, which gives it
# a temporary HOME and XDG folders of its own and the test-mode environment. PROPERTIES are set on
# every test it holds, beside the time-out and the renderer's threads.
function(nimbrel_test target)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;DEPS;PROPERTIES" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  nimbrel_expose_top_folder(${target})
  set_property(TARGET ${target} PROPERTY CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/scripts/test-env)
  target_compile_definitions(${target} PRIVATE
    NIMBREL_BUILD_DIR="${CMAKE_BINARY_DIR}"
    NIMBREL_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  set(renderer ENVIRONMENT LP_NUM_THREADS=${NIMBREL_TEST_RENDER_THREADS})
  if(NIMBREL_TESTS_DRAW)
    list(APPEND renderer PROCESSORS ${NIMBREL_TEST_RENDER_THREADS})
  endif()
  gtest_discover_tests(${target}
    TEST_PREFIX "${target}."
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT ${ARG_TIMEOUT} ${renderer} ${ARG_PROPERTIES})
endfunction()

# nimbrel_bench(<target> SOURCES ... [DEPS ...])
function(nimbrel_bench target)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
  nimbrel_expose_top_folder(${target})
endfunction()

# nimbrel_fuzz(<target> SOURCES ... [DEPS ...])
function(nimbrel_fuzz target)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS})
  nimbrel_expose_top_folder(${target})
  # A fuzz program that builds a library's sources of its own sees that library's headers.
  foreach(source IN LISTS ARG_SOURCES)
    if(IS_ABSOLUTE ${source})
      file(RELATIVE_PATH path ${CMAKE_SOURCE_DIR} ${source})
      get_filename_component(folder ${path} DIRECTORY)
      if(NOT folder MATCHES "^(\\.\\.|fuzz)")
        nimbrel_header_root(root ${folder})
        target_include_directories(${target} PRIVATE ${root})
      endif()
    endif()
  endforeach()
  target_compile_options(${target} PRIVATE -fsanitize=fuzzer,address)
  target_link_options(${target} PRIVATE -fsanitize=fuzzer,address)
endfunction()

if(NIMBREL_TESTS)
  find_package(GTest REQUIRED)
endif()
if(NIMBREL_BENCH)
  find_package(benchmark REQUIRED)
endif()
