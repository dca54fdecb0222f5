# Tests of the version table file.
chipwright_test(conf_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ConfFileTest.cpp ${CMAKE_CURRENT_LIST_DIR}/ScanLineTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/DataEncodingTest.cpp
    LIBS kqconf
    LABELS app)
target_compile_definitions(conf_tests PRIVATE CHIPWRIGHT_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
