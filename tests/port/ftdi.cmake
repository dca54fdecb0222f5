# FTDI port tests, each executable beside the fake D2XX library it is meant to find.
#
# The port loads the library by bare file name, so each test executable sits in a folder of its
# own with its fake next to it: Windows searches the executable's folder first, and on Linux the
# executable carries an RPATH of $ORIGIN. "full" has all fourteen functions, "no_usb" lacks
# FT_SetUSBParameters, "none" has no library at all. The fakes are never installed.
set(ftdi_test_root ${CMAKE_CURRENT_BINARY_DIR}/ftdi)

function(chipwright_fake_d2xx target variant)
    add_library(${target} SHARED ${CMAKE_CURRENT_SOURCE_DIR}/fake_d2xx/FakeD2xx.cpp)
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
    target_compile_definitions(${target} PRIVATE ${ARGN})
    set_target_properties(${target} PROPERTIES
        CXX_VISIBILITY_PRESET hidden
        LIBRARY_OUTPUT_DIRECTORY ${ftdi_test_root}/${variant}
        RUNTIME_OUTPUT_DIRECTORY ${ftdi_test_root}/${variant}
        # Each Windows variant's import library apart, since they share one name.
        ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/${target})
    if(WIN32)
        set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME Ftd2xx)
    else()
        set_target_properties(${target} PROPERTIES OUTPUT_NAME ftd2xx NO_SONAME ON)
    endif()
endfunction()

# Puts a test executable into the folder of its variant and lets it search there first.
function(chipwright_ftdi_test name variant)
    chipwright_test(${name} ${ARGN})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${ftdi_test_root}/${variant})
    if(NOT WIN32)
        # RPATH rather than RUNPATH: it also applies when a sanitizer's runtime makes the dlopen call.
        set_target_properties(${name} PROPERTIES BUILD_RPATH "$ORIGIN")
        target_link_options(${name} PRIVATE "LINKER:--disable-new-dtags")
    endif()
endfunction()

chipwright_fake_d2xx(fake_d2xx_full full)
chipwright_fake_d2xx(fake_d2xx_no_usb no_usb FAKE_D2XX_NO_USB_PARAMETERS)

chipwright_ftdi_test(port_ftdi_test full
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/FTDITest.cpp ${CMAKE_CURRENT_SOURCE_DIR}/DeviceFTDITest.cpp
    LABELS ftdi)
add_dependencies(port_ftdi_test fake_d2xx_full)

chipwright_ftdi_test(port_ftdi_no_usb_test no_usb
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/FTDINoUsbTest.cpp
    LABELS ftdi)
add_dependencies(port_ftdi_no_usb_test fake_d2xx_no_usb)

chipwright_ftdi_test(port_ftdi_no_library_test none
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/FTDINoLibraryTest.cpp
    LABELS ftdi)
