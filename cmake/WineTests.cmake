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

# The simulators behind the COM ports of the serial tests, a fixture that starts them before those
# tests and ends them after: chipwright-sim of the Linux build CHIPWRIGHT_LINUX_BUILD (the presets
# name it), each linked as COM ports of the prefix. Tests that use them take
# ${CHIPWRIGHT_WINE_SIMS} among their properties.
set(CHIPWRIGHT_LINUX_BUILD "" CACHE PATH "Linux build whose chipwright-sim the wine tests talk to")
set(CHIPWRIGHT_WINE_SIMS RESOURCE_LOCK chipwright_sim)
if(CHIPWRIGHT_LINUX_BUILD)
    set(wine_sims ${PROJECT_SOURCE_DIR}/tests/support/WineSims.sh)
    set(wine_sims_args ${PROJECT_SOURCE_DIR} ${CHIPWRIGHT_WINE_PREFIX} ${CMAKE_BINARY_DIR}/sim-run
                       ${CHIPWRIGHT_LINUX_BUILD}/sim/chipwright-sim)
    add_test(NAME wine_sims_start COMMAND ${wine_sims} start ${wine_sims_args})
    add_test(NAME wine_sims_stop COMMAND ${wine_sims} stop ${wine_sims_args})
    set_tests_properties(wine_sims_start PROPERTIES FIXTURES_SETUP wine_sims LABELS sim)
    set_tests_properties(wine_sims_stop PROPERTIES FIXTURES_CLEANUP wine_sims LABELS sim)
    # The test programs read the logs through wine's Z: drive.
    list(APPEND CHIPWRIGHT_WINE_SIMS FIXTURES_REQUIRED wine_sims
         ENVIRONMENT CHIPWRIGHT_SIM_RUN=Z:${CMAKE_BINARY_DIR}/sim-run)
endif()
