# kqframeworkhooks: the dialog framework's test seams (FrameworkTestHooks.h, and the backend's own
# in <toolkit>/), for tests, benchmarks and tools; nothing that ships links it. Linked, it takes
# over the core's message boxes and timers as the program starts.
if(NOT TARGET kqframeworkhooks AND TARGET kqframework)
    add_library(kqframeworkhooks STATIC ${CMAKE_CURRENT_LIST_DIR}/FrameworkTestHooks.cpp)
    target_link_libraries(kqframeworkhooks PUBLIC kqframework)
    if(CHIPWRIGHT_TOOLKIT STREQUAL "qt")
        find_package(Qt6 COMPONENTS Widgets REQUIRED)
        target_sources(kqframeworkhooks PRIVATE ${CMAKE_CURRENT_LIST_DIR}/qt/QtTestHooks.cpp)
        target_link_libraries(kqframeworkhooks PRIVATE Qt6::Widgets)
    endif()
endif()
