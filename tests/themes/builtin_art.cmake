# The built-in themes' pictures: the generator in scripts/theme-art reproduces the committed
# files from the committed seed, and every picture stays within what theme folders may hold.
find_package(Qt6 REQUIRED COMPONENTS Core Gui)
file(READ ${CMAKE_SOURCE_DIR}/scripts/theme-art/seed.txt theme_art_seed)
string(STRIP "${theme_art_seed}" theme_art_seed)
nimbrel_test(theme_art_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/BuiltinArtTests.cpp
  DEPS nimbrel_themes Qt6::Core Qt6::Gui
  TIMEOUT 600)
add_dependencies(theme_art_tests nimbrel_theme_art)
target_compile_definitions(theme_art_tests PRIVATE
  THEME_ART_TOOL="$<TARGET_FILE:nimbrel_theme_art>"
  THEME_ART_SEED="${theme_art_seed}")
