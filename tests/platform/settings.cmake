# The settings reader: line ends, the key rule, files that are there but cannot be read.
chipwright_test(platform_settings_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/SettingsTest.cpp
                LABELS platform)
