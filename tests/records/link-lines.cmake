# cmake -DBUILD_DIR=<build tree> -DPROGRAMS=<program|...> -DKIND=<sound|desktop|widgets> -P link-lines.cmake
# Fails when the link step of one of the programs in build.ninja names a library of the kind: a sound
# library (FFmpeg, SDL2, FluidSynth, FFTW) or the sound engine's own library; or a library of the
# desktop layer. That layer is what puts windows on the desktop itself: the stages (nimbrel_stage),
# their windows below the icons on X11 (nimbrel_platform_desktop: desktop type and states, empty input
# shapes through XShape, stacking and occlusion, beside the engine's reading of other applications'
# windows), their background surfaces through the layer-shell protocol (nimbrel_platform_wayland) and
# the Wayland libraries only those use. The window-free renderer is not of it, nor are the queries any
# window may make of the desktop (nimbrel_platform_desktop_query: another program's desktop window, a
# move to the current workspace). Or Qt's widgets, which only the engine's tray uses. The link line is read rather than the program's needed libraries,
# which --as-needed would thin out.
set(sound_libraries "avformat|avcodec|avutil|swresample|SDL2|fluidsynth|fftw3|libnimbrel_audio")
set(desktop_libraries
  "libnimbrel_stage\\.a|libnimbrel_platform_desktop\\.a|libnimbrel_platform_wayland|wayland-egl|wayland-cursor|xcb-shape")
set(widgets_libraries "libQt6Widgets")
set(sound_name "sound")
set(desktop_name "desktop-stage")
set(widgets_name "widgets")
if(NOT KIND)
  set(KIND sound)
endif()
if(NOT DEFINED ${KIND}_libraries)
  message(FATAL_ERROR "no libraries of the kind ${KIND}")
endif()
set(forbidden "${${KIND}_libraries}")
set(name "${${KIND}_name}")
string(REPLACE "|" ";" PROGRAMS "${PROGRAMS}")
file(READ ${BUILD_DIR}/build.ninja ninja)
foreach(program IN LISTS PROGRAMS)
  file(RELATIVE_PATH output ${BUILD_DIR} ${program})
  # A test program's step also names the test list it writes: "build bin/x tests/...: ".
  string(FIND "${ninja}" "\nbuild ${output}: " start)
  if(start EQUAL -1)
    string(FIND "${ninja}" "\nbuild ${output} " start)
  endif()
  if(start EQUAL -1)
    message(FATAL_ERROR "build.ninja has no link step for ${output}")
  endif()
  string(SUBSTRING "${ninja}" ${start} -1 step)
  string(FIND "${step}" "\n\n" end)
  string(SUBSTRING "${step}" 0 ${end} step)
  string(REGEX MATCH "\n  LINK_LIBRARIES = [^\n]*" libraries "${step}")
  if(NOT libraries)
    message(FATAL_ERROR "the link step of ${output} names no libraries")
  endif()
  string(REGEX MATCHALL "[^ ]*(${forbidden})[^ ]*" found "${libraries}")
  if(found)
    message(SEND_ERROR "${output} is linked with ${name} libraries: ${found}")
  else()
    message(STATUS "${output}: no ${name} library")
  endif()
endforeach()
