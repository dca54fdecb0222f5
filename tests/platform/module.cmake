# The Linux module stand-ins, tried on the fake D2XX library of the FTDI tests.
if(NOT WIN32)
    chipwright_test(platform_module_test
        SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ModuleTest.cpp
        LABELS platform)
    target_compile_definitions(platform_module_test PRIVATE
        FAKE_D2XX_PATH="$<TARGET_FILE:fake_d2xx_full>")
    add_dependencies(platform_module_test fake_d2xx_full)
endif()
