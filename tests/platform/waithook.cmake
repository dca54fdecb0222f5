# The clock's wait hook in real pauses and in the Linux serial waits, on a pty.
if(NOT WIN32)
    chipwright_test(platform_wait_hook_test
        SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/WaitHookTest.cpp
        LABELS platform)
endif()
