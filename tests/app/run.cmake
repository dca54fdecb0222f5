# Tests of the device search and the programming run: the real dialog offscreen against simulated
# programmers on pseudo-terminals, and the soak run of many "Write" presses with faults.
if(NOT TARGET kqsimtestsupport)
    return()
endif()

add_library(kqapprig STATIC ${CMAKE_CURRENT_LIST_DIR}/SimRig.cpp)
target_link_libraries(kqapprig PUBLIC kqsimtestsupport kqtestsupport GTest::gtest)

chipwright_test(app_search_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/DeviceSearchTest.cpp
    LIBS kqappdlg kqappres kqapprig kqdialogtest kqdialogtestmain
    LABELS app)

chipwright_test(app_write_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/WriteTest.cpp
    LIBS kqappdlg kqappres kqapprig kqdialogtest kqdialogtestmain
    LABELS app)

chipwright_test(app_line_fault_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/LineFaultTest.cpp
    LIBS kqappdlg kqappres kqapprig kqdialogtest kqdialogtestmain
    LABELS app)

# Label soak: a thousand runs with faults at real speed (about four minutes, most of it the polls'
# pauses; scripts/test.sh runs it in every build).
chipwright_test(app_write_soak_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/WriteSoakTest.cpp
    LIBS kqappdlg kqappres kqapprig kqdialogtest kqdialogtestmain
    LABELS soak)

chipwright_test(app_record_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/RecordRunTest.cpp
    LIBS kqappdlg kqappres kqapprig kqdialogtest kqdialogtestmain
    LABELS app)

chipwright_test(app_encoding_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/DataEncodingDialogTest.cpp
    LIBS kqappdlg kqappres kqapprig kqdialogtest kqdialogtestmain
    LABELS app)

# The Linux side of the comparison with the Windows program (scripts/test-windows-app.sh).
add_executable(chipwright-scenario ${CMAKE_CURRENT_LIST_DIR}/ScenarioRecord.cpp)
target_link_libraries(chipwright-scenario PRIVATE kqappdlg kqappres kqdialogtest)
