# The main dialog as a library (tests link it), its resources, the executable and the screenshot.
if(NOT TARGET kqframework)
    return()
endif()

add_library(kqappdlg STATIC ${CMAKE_CURRENT_LIST_DIR}/ChipwrightDlg.cpp)
target_link_libraries(kqappdlg PUBLIC kqframework kqconf kqdevice kqrecord)

# The registration of dialog 102 and icon 128: an object library, so no linker drops it.
add_library(kqappres OBJECT)
target_link_libraries(kqappres PRIVATE kqframework_base)
kq_embed_resources(kqappres
    SCRIPTS ${PROJECT_SOURCE_DIR}/res/dialog.rc ${PROJECT_SOURCE_DIR}/res/resource.h
    ICONS 128 ${PROJECT_SOURCE_DIR}/res/chipwright.ico)

add_executable(chipwright ${CMAKE_CURRENT_LIST_DIR}/ChipwrightApp.cpp)
target_link_libraries(chipwright PRIVATE kqappdlg kqappres kqframework_main)
install(TARGETS chipwright RUNTIME DESTINATION bin)

# Renders the dialog off screen for the documentation: chipwright-screenshot docs/dialog.png
add_executable(chipwright-screenshot ${CMAKE_CURRENT_LIST_DIR}/Screenshot.cpp)
target_link_libraries(chipwright-screenshot PRIVATE kqappdlg kqappres)
