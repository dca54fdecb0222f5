# Windows test support: GoogleTest built from Debian's sources, and wine as the runner of test programs.
set(CHIPWRIGHT_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources for the Windows build")
set(CHIPWRIGHT_WINE_PREFIX ${CMAKE_BINARY_DIR}/wineprefix CACHE PATH "Wine prefix of the test runs")

set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
# Its build defines the GTest::gtest and GTest::gtest_main targets too.
add_subdirectory(${CHIPWRIGHT_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

# Every test program, and gtest's test discovery, runs as: wine-run.sh PREFIX program args...
set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/scripts/wine-run.sh ${CHIPWRIGHT_WINE_PREFIX})

# The tests use POSIX's localtime_r, which mingw-w64 offers with this.
add_compile_definitions(_POSIX_THREAD_SAFE_FUNCTIONS)
