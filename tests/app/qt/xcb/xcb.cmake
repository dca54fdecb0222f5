# The main dialog on a real X server: an Xvfb that the test program starts for itself, the xcb
# platform, and a second X client that pings, covers, clicks and closes as a desktop would.
if(NOT TARGET kqapprig OR NOT TARGET kqxclient)
    return()
endif()

chipwright_test(app_keepalive_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/KeepAliveTest.cpp
    LIBS kqappdlg kqappres kqapprig kqdialogtest kqxclient
    LABELS app)
find_package(Qt6 COMPONENTS Widgets Test REQUIRED)
target_link_libraries(app_keepalive_test PRIVATE Qt6::Widgets Qt6::Test)
