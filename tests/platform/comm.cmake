# The Linux serial stand-ins, their error texts and the COM port map, on ptys and fixture trees.
if(NOT WIN32)
    chipwright_test(platform_comm_test
        SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/CommTest.cpp ${CMAKE_CURRENT_SOURCE_DIR}/ComMapTest.cpp
        LABELS platform)
endif()
