# Tests of the dialog framework on the backend's test display.
chipwright_test(framework_dialog_test
                SOURCES ${CMAKE_CURRENT_LIST_DIR}/DialogFrameworkTest.cpp
                        ${CMAKE_CURRENT_LIST_DIR}/DialogRulesTest.cpp
                        ${CMAKE_CURRENT_LIST_DIR}/DialogMessagesTest.cpp
                LIBS kqdialogtest kqdialogtestmain LABELS framework gui)
# The backend's own checks come from tests/framework/<toolkit>/, where there are any.
if(CHIPWRIGHT_TOOLKIT STREQUAL "qt")
    target_sources(framework_dialog_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/qt/QtPaintTest.cpp
                                                 ${CMAKE_CURRENT_LIST_DIR}/qt/QtCalendarTest.cpp
                                                 ${CMAKE_CURRENT_LIST_DIR}/qt/QtColorTest.cpp)
    find_package(Qt6 COMPONENTS Widgets Test REQUIRED)
    target_link_libraries(framework_dialog_test PRIVATE Qt6::Widgets Qt6::Test)
endif()
kq_embed_resources(framework_dialog_test
    SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/TestDialogs.rc ${CMAKE_CURRENT_LIST_DIR}/TestIds.h
    ICONS 302 ${PROJECT_SOURCE_DIR}/res/chipwright.ico)

# The shipped program links no test seam; the screenshot tool, which does, is the control.
if(TARGET chipwright AND TARGET chipwright-screenshot AND CMAKE_NM)
    add_test(NAME framework_shipped_without_test_seams
             COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DSHIPPED=$<TARGET_FILE:chipwright>
                     -DCONTROL=$<TARGET_FILE:chipwright-screenshot>
                     -P ${CMAKE_CURRENT_LIST_DIR}/ShippedSeams.cmake)
    set_tests_properties(framework_shipped_without_test_seams PROPERTIES LABELS framework)
endif()
