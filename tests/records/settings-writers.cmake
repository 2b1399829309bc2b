# cmake -DSOURCE_DIR=<tree> -P settings-writers.cmake
# Fails when a source of the programs and libraries writes a setting to the user defaults itself:
# the engine's settings are written through their declared rows (engine/EngineSettingFields.cpp),
# and the launch's one-time migrations in engine/AppDelegate+Settings.cpp, nowhere else.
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
set(found "")
foreach(source IN LISTS sources)
  if(source IN_LIST settings_layer)
    continue()
  endif()
  file(STRINGS ${SOURCE_DIR}/${source} lines REGEX "${stray_writes}")
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    list(APPEND found "${source}: ${line}")
  endforeach()
endforeach()
if(found)
  list(JOIN found "\n  " found)
  message(FATAL_ERROR "settings written outside their declared rows:\n  ${found}")
endif()
list(LENGTH sources count)
message(STATUS "${count} sources, no setting written outside its row")
