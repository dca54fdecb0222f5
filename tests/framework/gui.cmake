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
