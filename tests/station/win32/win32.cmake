# The driver of the Windows station's end-to-end run under wine (scripts/test-windows-station.sh):
# it types into the running window from another program, by keys alone.
add_executable(chipwright-station-drive ${CMAKE_CURRENT_LIST_DIR}/StationDrive.cpp)
target_include_directories(chipwright-station-drive PRIVATE ${PROJECT_SOURCE_DIR})
