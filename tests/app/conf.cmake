# Tests of the version table file.
chipwright_test(app_conf_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ConfFileTest.cpp ${CMAKE_CURRENT_LIST_DIR}/ScanLineTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/DataEncodingTest.cpp
    LIBS kqconf
    LABELS app)
target_compile_definitions(app_conf_test PRIVATE CHIPWRIGHT_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
