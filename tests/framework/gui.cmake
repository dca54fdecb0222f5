# Tests of the Qt backend's resource-script reader, and of the dialog framework on the backend's
# test display.
find_program(CHIPWRIGHT_WINDRES NAMES x86_64-w64-mingw32-windres i686-w64-mingw32-windres windres)
if(TARGET kqframework_templates)
    chipwright_test(framework_resource_script_test
                    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ResourceScriptTest.cpp
                    LIBS kqframework_templates LABELS framework)
    target_compile_definitions(framework_resource_script_test PRIVATE
        CHIPWRIGHT_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
        CHIPWRIGHT_WINDRES="$<$<BOOL:${CHIPWRIGHT_WINDRES}>:${CHIPWRIGHT_WINDRES}>")
endif()

chipwright_test(framework_dialog_test
                SOURCES ${CMAKE_CURRENT_LIST_DIR}/DialogFrameworkTest.cpp
                        ${CMAKE_CURRENT_LIST_DIR}/DialogRulesTest.cpp
                LIBS kqdialogtest kqdialogtestmain LABELS framework gui)
# The backend's own checks come from tests/framework/<toolkit>/, where there are any.
if(CHIPWRIGHT_TOOLKIT STREQUAL "qt")
    target_sources(framework_dialog_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/qt/QtPaintTest.cpp)
    find_package(Qt6 COMPONENTS Widgets Test REQUIRED)
    target_link_libraries(framework_dialog_test PRIVATE Qt6::Widgets Qt6::Test)
endif()
kq_embed_resources(framework_dialog_test
    SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/TestDialogs.rc ${CMAKE_CURRENT_LIST_DIR}/TestIds.h
    ICONS 302 ${PROJECT_SOURCE_DIR}/res/chipwright.ico)
