# The shipped chipwright-station on a real X server: an Xvfb that the test starts for itself, four
# chipwright-sim processes, and a second X client that types, pings and closes as a desktop would.
if(NOT TARGET kqapprig OR NOT TARGET kqxclient OR NOT TARGET chipwright-station)
    return()
endif()
chipwright_test(station_xvfb_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/StationXvfbTest.cpp
                LIBS kqapprig kqrecord kqxclient LABELS station)
target_compile_definitions(station_xvfb_test PRIVATE
                           CHIPWRIGHT_STATION="$<TARGET_FILE:chipwright-station>")
add_dependencies(station_xvfb_test chipwright-station)
