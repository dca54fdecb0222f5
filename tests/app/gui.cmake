# Tests of the main dialog on the backend's test display, and of the executable without a display.
chipwright_test(app_dialog_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ChipwrightDlgTest.cpp
            ${PROJECT_SOURCE_DIR}/app/ChipwrightApp.cpp
    LIBS kqappdlg kqappres kqdialogtest kqdialogtestmain
    LABELS app gui)
# The backend's own checks of the dialog come from tests/app/<toolkit>/, where there are any.
if(CHIPWRIGHT_TOOLKIT STREQUAL "qt")
    target_sources(app_dialog_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/qt/ChipwrightDlgQtTest.cpp)
    find_package(Qt6 COMPONENTS Widgets REQUIRED)
    target_link_libraries(app_dialog_test PRIVATE Qt6::Widgets)
endif()

# A Windows program always has its desktop to show the window on. Its tests run in a prefix
# without COM ports, so that a timer tick finds nothing (the other prefix has simulators).
if(WIN32)
    set_property(TARGET app_dialog_test PROPERTY CROSSCOMPILING_EMULATOR
                 ${PROJECT_SOURCE_DIR}/scripts/wine-run.sh ${CHIPWRIGHT_WINE_PREFIX}-noports)
    add_test(NAME chipwright_options
             COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:chipwright>
                     "-DRUNNER=${PROJECT_SOURCE_DIR}/scripts/wine-run.sh;${CHIPWRIGHT_WINE_PREFIX}-noports"
                     -P ${CMAKE_CURRENT_LIST_DIR}/Options.cmake)
    set_tests_properties(chipwright_options PROPERTIES LABELS "app")
    return()
endif()
add_test(NAME chipwright_without_display
         COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:chipwright> -DVERSION=${PROJECT_VERSION}
                 -P ${CMAKE_CURRENT_LIST_DIR}/NoDisplay.cmake)
set_tests_properties(chipwright_without_display PROPERTIES LABELS "app")
add_test(NAME chipwright_options
         COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:chipwright>
                 -P ${CMAKE_CURRENT_LIST_DIR}/Options.cmake)
set_tests_properties(chipwright_options PROPERTIES LABELS "app")
