# The driver of the Windows program's end-to-end runs under wine (scripts/test-windows-app.sh):
# it drives the running dialog from another program through the controls' own messages.
add_executable(chipwright-drive ${CMAKE_CURRENT_LIST_DIR}/Drive.cpp)
target_include_directories(chipwright-drive PRIVATE ${PROJECT_SOURCE_DIR})
