# Tests of the main dialog on Qt's offscreen platform, and of the executable without a display.
if(NOT TARGET kqappdlg)
    return()
endif()

chipwright_test(app_dialog_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ChipwrightDlgTest.cpp ${PROJECT_SOURCE_DIR}/app/ChipwrightApp.cpp
    LIBS kqappdlg kqappres kqdialogtest kqdialogtestmain
    LABELS app gui)

add_test(NAME chipwright_without_display
         COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:chipwright>
                 -P ${CMAKE_CURRENT_LIST_DIR}/NoDisplay.cmake)
set_tests_properties(chipwright_without_display PROPERTIES LABELS "app")
