# kqxclient: an Xvfb of a test's own and a second X client over libxcb, for tests and benchmarks
# on a real X server; not defined when libxcb's development files are missing.
if(NOT TARGET kqxclient AND NOT WIN32)
    find_package(PkgConfig QUIET)
    if(PkgConfig_FOUND)
        pkg_check_modules(XCB IMPORTED_TARGET xcb)
    endif()
    if(XCB_FOUND)
        add_library(kqxclient STATIC ${CMAKE_CURRENT_LIST_DIR}/XClient.cpp)
        target_include_directories(kqxclient PUBLIC ${PROJECT_SOURCE_DIR})
        target_link_libraries(kqxclient PUBLIC PkgConfig::XCB)
    endif()
endif()
