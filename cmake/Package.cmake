# Installs the device library as a package: its layers' libraries, the public headers (device/
# DeviceLib.h and what it includes), a CMake package configuration and a pkg-config file.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(chipwright_include_dir ${CMAKE_INSTALL_INCLUDEDIR}/chipwright)
set(chipwright_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Chipwright)

# Exactly what device/DeviceLib.h includes, directly or not; tests/package checks the list.
set(chipwright_public_headers
    device/DeviceLib.h device/Device.h device/EventFos.h device/StatusDevice.h
    port/Port.h port/PortFactory.h port/Serial.h port/FTDI.h
    status/Status.h
    platform/BaseTypes.h)
foreach(header ${chipwright_public_headers})
    get_filename_component(folder ${header} DIRECTORY)
    install(FILES ${PROJECT_SOURCE_DIR}/${header} DESTINATION ${chipwright_include_dir}/${folder}
            COMPONENT device)
endforeach()

install(TARGETS kqplatform kqstatus kqport kqdevice EXPORT ChipwrightDeviceTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT device
        INCLUDES DESTINATION ${chipwright_include_dir})
install(EXPORT ChipwrightDeviceTargets NAMESPACE Chipwright:: DESTINATION ${chipwright_cmake_dir}
        COMPONENT device)

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/ChipwrightConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/ChipwrightConfig.cmake
                              INSTALL_DESTINATION ${chipwright_cmake_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/ChipwrightConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/ChipwrightConfig.cmake
              ${PROJECT_BINARY_DIR}/ChipwrightConfigVersion.cmake
        DESTINATION ${chipwright_cmake_dir} COMPONENT device)

# pkg-config: written at install time with the prefix installed to (--prefix or CPack's), so that
# its paths are plain absolute ones; a tree unpacked elsewhere is read with
# --define-variable=prefix=ROOT/usr.
set(chipwright_pc_system_libs "")
foreach(lib ${CMAKE_DL_LIBS})
    string(APPEND chipwright_pc_system_libs " -l${lib}")
endforeach()
if(CMAKE_USE_PTHREADS_INIT)
    string(APPEND chipwright_pc_system_libs " -pthread")
endif()
set(chipwright_pc_prefix "@chipwright_pc_prefix@")
configure_file(${CMAKE_CURRENT_LIST_DIR}/chipwright-device.pc.in
               ${PROJECT_BINARY_DIR}/chipwright-device.pc.in @ONLY)
install(CODE "
    set(chipwright_pc_prefix \"\${CMAKE_INSTALL_PREFIX}\")
    string(REGEX REPLACE \"/+$\" \"\" chipwright_pc_prefix \"\${chipwright_pc_prefix}\")
    configure_file(\"${PROJECT_BINARY_DIR}/chipwright-device.pc.in\"
                   \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig/chipwright-device.pc\"
                   @ONLY)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES
         \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig/chipwright-device.pc\")
    " COMPONENT device)
