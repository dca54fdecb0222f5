# Tests of the framework's non-GUI classes.
chipwright_test(framework_base_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/StringTest.cpp ${CMAKE_CURRENT_LIST_DIR}/ArrayTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/StdioFileTest.cpp
    LIBS kqframework_base
    LABELS framework)

# The core's resource-script reader, against the source tree's dialog 102 and the resource
# compiler; on the Linux build, which has both at hand.
if(NOT WIN32)
    find_program(CHIPWRIGHT_WINDRES NAMES x86_64-w64-mingw32-windres i686-w64-mingw32-windres windres)
    chipwright_test(framework_resource_script_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/ResourceScriptTest.cpp
                    LIBS kqframework_base LABELS framework)
    target_compile_definitions(framework_resource_script_test PRIVATE
        CHIPWRIGHT_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
        CHIPWRIGHT_WINDRES="$<$<BOOL:${CHIPWRIGHT_WINDRES}>:${CHIPWRIGHT_WINDRES}>")
endif()
