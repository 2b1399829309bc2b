# cmake -DSOURCE_DIR=<tree> -P settings-writers.cmake
# Fails when a source of the programs and libraries writes a setting to the user defaults itself:
# the engine's settings are written through their declared rows (engine/EngineSettingFields.cpp),
# and the launch's one-time migrations in engine/AppDelegate+Settings.cpp, nowhere else; and when a
# setting's store key is named outside engine/EngineSettings.h, where the keys are declared.
cmake_minimum_required(VERSION 3.25)
set(settings_layer "engine/EngineSettingFields.cpp" "engine/AppDelegate+Settings.cpp")
set(stray_writes "defaults\\(\\)\\.set\\(|UserDefaults::standard\\(\\)->set\\(")
file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR}
  ${SOURCE_DIR}/engine/*.cpp ${SOURCE_DIR}/engine/*.h
  ${SOURCE_DIR}/shared/*.cpp ${SOURCE_DIR}/shared/*.h
  ${SOURCE_DIR}/studio/*.cpp ${SOURCE_DIR}/studio/*.h
  ${SOURCE_DIR}/platform/*.cpp ${SOURCE_DIR}/platform/*.h)
if(NOT sources)
  message(FATAL_ERROR "no sources below ${SOURCE_DIR}")
endif()
# Every line of the sources but `skipped` that matches `pattern`, stripped, as "source: line" in
# `out`; with `code_only`, comment lines are left out.
function(matching_lines out pattern skipped code_only)
  set(matches "")
  foreach(source IN LISTS sources)
    if(source IN_LIST skipped)
      continue()
    endif()
    file(STRINGS ${SOURCE_DIR}/${source} lines REGEX "${pattern}")
    foreach(line IN LISTS lines)
      string(STRIP "${line}" line)
      if(NOT (code_only AND line MATCHES "^//"))
        list(APPEND matches "${source}: ${line}")
      endif()
    endforeach()
  endforeach()
  set(${out} "${matches}" PARENT_SCOPE)
endfunction()

matching_lines(found "${stray_writes}" "${settings_layer}" OFF)
if(found)
  list(JOIN found "\n  " found)
  message(FATAL_ERROR "settings written outside their declared rows:\n  ${found}")
endif()
# A setting's store key is named once, where it is declared: another source naming it (outside a
# comment) would read or write the setting past its row.
set(declarations "engine/EngineSettings.h")
set(key_pattern "\"[A-Za-z0-9]+Pref\"")
if(EXISTS ${SOURCE_DIR}/${declarations})
  file(STRINGS ${SOURCE_DIR}/${declarations} declared REGEX "${key_pattern}")
  set(keys "")
  foreach(line IN LISTS declared)
    string(REGEX MATCH "${key_pattern}" key "${line}")
    list(APPEND keys "${key}")
  endforeach()
  matching_lines(naming "${key_pattern}" "${declarations}" ON)
  foreach(entry IN LISTS naming)
    string(REGEX MATCHALL "${key_pattern}" named "${entry}")
    foreach(key IN LISTS named)
      if(key IN_LIST keys)
        list(APPEND found "${entry}")
        break()
      endif()
    endforeach()
  endforeach()
  if(found)
    list(JOIN found "\n  " found)
    message(FATAL_ERROR "setting keys named outside their declarations:\n  ${found}")
  endif()
endif()
list(LENGTH sources count)
message(STATUS "${count} sources, no setting written outside its row")
