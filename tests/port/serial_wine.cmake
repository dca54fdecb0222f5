# Windows only: the serial port over the system's COM calls, under wine, against the simulators
# that the fixture wine_sims links in as COM ports. One test at a time: they share the simulators.
if(WIN32)
    add_executable(port_serial_wine_test ${CMAKE_CURRENT_SOURCE_DIR}/SerialWineTest.cpp)
    target_link_libraries(port_serial_wine_test PRIVATE kqtestsupport GTest::gtest
                                                        GTest::gtest_main)
    gtest_discover_tests(port_serial_wine_test DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
                         PROPERTIES LABELS sim ${CHIPWRIGHT_WINE_SIMS})
endif()
