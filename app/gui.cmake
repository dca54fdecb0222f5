# The main dialog as a library (tests and tools link it), its resources and the executable.
add_library(kqappdlg STATIC ${CMAKE_CURRENT_LIST_DIR}/ChipwrightDlg.cpp)
target_link_libraries(kqappdlg PUBLIC kqframework kqtable kqdevice kqrecord kqrun)

if(CHIPWRIGHT_TOOLKIT STREQUAL "win32")
    # The version resource takes its numbers from the project's VERSION.
    string(REPLACE "." "," chipwright_version_commas ${PROJECT_VERSION})
    configure_file(${PROJECT_SOURCE_DIR}/res/version.h.in
                   ${CMAKE_CURRENT_BINARY_DIR}/generated/chipwright_version.h @ONLY)
    # Dialog 102, icon 128, string 101, the manifest and the version, compiled by windres.
    add_library(kqappres OBJECT ${PROJECT_SOURCE_DIR}/res/Chipwright.rc)
    target_include_directories(kqappres PRIVATE ${PROJECT_SOURCE_DIR}/res
                                                ${CMAKE_CURRENT_BINARY_DIR}/generated)
    set_property(SOURCE ${PROJECT_SOURCE_DIR}/res/Chipwright.rc APPEND PROPERTY OBJECT_DEPENDS
                 ${PROJECT_SOURCE_DIR}/res/dialog.rc ${PROJECT_SOURCE_DIR}/res/resource.h
                 ${PROJECT_SOURCE_DIR}/res/chipwright.ico ${PROJECT_SOURCE_DIR}/res/Chipwright.manifest
                 ${CMAKE_CURRENT_BINARY_DIR}/generated/chipwright_version.h)

    # A GUI program (-mwindows) that needs no DLL beside it (-static, from the toolchain file).
    add_executable(chipwright WIN32 ${CMAKE_CURRENT_LIST_DIR}/ChipwrightApp.cpp
                                    ${CMAKE_CURRENT_LIST_DIR}/ChipwrightMain.cpp)
    target_link_libraries(chipwright PRIVATE kqappdlg kqappres kqframework chipwright_version)
    target_link_options(chipwright PRIVATE -mwindows)
    install(TARGETS chipwright RUNTIME DESTINATION . COMPONENT dialog)
    return()
endif()

# The registration of dialog 102 and icon 128: an object library, so no linker drops it.
add_library(kqappres OBJECT)
target_link_libraries(kqappres PRIVATE kqframework_base)
kq_embed_resources(kqappres
    SCRIPTS ${PROJECT_SOURCE_DIR}/res/dialog.rc ${PROJECT_SOURCE_DIR}/res/resource.h
    ICONS 128 ${PROJECT_SOURCE_DIR}/res/chipwright.ico)

# Its own main(), which answers --version before the framework looks for a display.
add_executable(chipwright ${CMAKE_CURRENT_LIST_DIR}/ChipwrightApp.cpp
                          ${CMAKE_CURRENT_LIST_DIR}/ChipwrightMain.cpp)
target_link_libraries(chipwright PRIVATE kqappdlg kqappres kqframework chipwright_version)
install(TARGETS chipwright RUNTIME DESTINATION bin COMPONENT dialog)
