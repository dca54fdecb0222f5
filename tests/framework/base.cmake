# Tests of the framework's non-GUI classes.
chipwright_test(framework_base_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/StringTest.cpp ${CMAKE_CURRENT_LIST_DIR}/ArrayTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/StdioFileTest.cpp
    LIBS kqframework_base
    LABELS framework)
