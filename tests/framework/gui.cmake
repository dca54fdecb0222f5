# Tests of the dialog framework on the backend's test display.
if(TARGET kqframework)
    # The backend's own checks come from tests/framework/<toolkit>/, where there are any.
    file(GLOB framework_toolkit_tests CONFIGURE_DEPENDS
         ${CMAKE_CURRENT_LIST_DIR}/${CHIPWRIGHT_TOOLKIT}/*.cpp)
    chipwright_test(dialog_framework_tests
                    SOURCES ${CMAKE_CURRENT_LIST_DIR}/DialogFrameworkTest.cpp
                            ${CMAKE_CURRENT_LIST_DIR}/DialogRulesTest.cpp ${framework_toolkit_tests}
                    LIBS kqdialogtest kqdialogtestmain LABELS framework gui)
    if(CHIPWRIGHT_TOOLKIT STREQUAL "qt")
        find_package(Qt6 COMPONENTS Widgets Test REQUIRED)
        target_link_libraries(dialog_framework_tests PRIVATE Qt6::Widgets Qt6::Test)
    endif()
    kq_embed_resources(dialog_framework_tests
        SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/TestDialogs.rc ${CMAKE_CURRENT_LIST_DIR}/TestIds.h
        ICONS 302 ${PROJECT_SOURCE_DIR}/res/chipwright.ico)
endif()

# The shipped program links no test seam; the screenshot tool, which does, is the control.
if(TARGET chipwright AND TARGET chipwright-screenshot AND CMAKE_NM)
    add_test(NAME framework_shipped_without_test_seams
             COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DSHIPPED=$<TARGET_FILE:chipwright>
                     -DCONTROL=$<TARGET_FILE:chipwright-screenshot>
                     -P ${CMAKE_CURRENT_LIST_DIR}/ShippedSeams.cmake)
    set_tests_properties(framework_shipped_without_test_seams PROPERTIES LABELS framework)
endif()
