# The serial port on pseudo-terminals mapped to COM numbers by a ports.conf of the tests' own.
if(NOT WIN32)
    chipwright_test(port_serial_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/SerialTest.cpp LABELS port)
endif()
