# Dialog 102 as windres compiles it, on the system's dialog manager under wine.
chipwright_test(framework_dialog_layout_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/DialogLayoutTest.cpp
    LIBS kqframework kqappres
    LABELS framework gui)
