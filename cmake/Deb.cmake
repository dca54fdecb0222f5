# The Debian packages, made by `cpack -G DEB` in the build folder: chipwright (the dialog, the
# command, the simulator, the udev rule) and chipwright-dev (the device library), each with the
# licence in Debian's form and the changelog; the version is the project's, all four numbers,
# with Debian revision 1. File times are SOURCE_DATE_EPOCH's where it is set (package-deb.sh).
if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
    return()
endif()
include(GNUInstallDirs)
set(deb_out ${PROJECT_BINARY_DIR}/deb)

# copyright: the machine-readable form around the text of LICENSE.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE license_text)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" copyright_line "${license_text}")
set(copyright_holder ${CMAKE_MATCH_1})
string(REGEX REPLACE "\n+$" "" license_text "${license_text}")
string(REPLACE "\n\n" "\n.\n" license_text "${license_text}")
string(REPLACE "\n" "\n " license_text "${license_text}")
file(WRITE ${deb_out}/copyright.new
     "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
     "Upstream-Name: Chipwright\n"
     "\n"
     "Files: *\n"
     "Copyright: ${copyright_holder}\n"
     "License: MIT\n"
     " ${license_text}\n")
configure_file(${deb_out}/copyright.new ${deb_out}/copyright COPYONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)

# The changelog is Debian's (it names the revision too), so it is changelog.Debian.gz.
chipwright_gzip(chipwright-changelog ${PROJECT_SOURCE_DIR}/CHANGELOG ${deb_out}/changelog.Debian.gz)
# Debian's place for them; each package has its own folder.
install(FILES ${deb_out}/copyright ${deb_out}/changelog.Debian.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/chipwright-dev COMPONENT device)
if(NOT CHIPWRIGHT_DEVICE_ONLY)
    install(FILES ${deb_out}/copyright ${deb_out}/changelog.Debian.gz
            DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/chipwright COMPONENT common)
endif()

set(CPACK_PACKAGE_NAME chipwright)
set(CPACK_PACKAGE_VENDOR "The Chipwright developers")
# CPack's default takes three numbers only; -1 is the Debian revision of this version.
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_GENERATOR DEB)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ONE_PER_GROUP)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Chipwright <dev@chipwright.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

set(CPACK_DEBIAN_PROGRAMS_PACKAGE_NAME chipwright)
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_SECTION electronics)
# The dialog needs a platform plugin of Qt to show its window on X or Wayland.
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_DEPENDS qt6-qpa-plugins)
set(CPACK_DEBIAN_PROGRAMS_DESCRIPTION
    "program KQ Controllers through a KQ programmer device
Chipwright writes a version record into a KQ Controller (Atmel AT89S51,
AT89S52, AT89S53, AT89S8252 or AT89S8253) in the socket of a KQ programmer on
a serial line.
.
This package holds the KQ programmer dialog (chipwright), the station window
chipwright-station for several programmers at once with serial numbers, the
command line tool chipwright-cli for scripts, the production line and
diagnosis, the simulated programmer chipwright-sim, and a udev rule that gives the user at
the seat access to FTDI's USB serial adapters and keeps ModemManager away
from them.")
set(CPACK_DEBIAN_DEVICE_PACKAGE_NAME chipwright-dev)
set(CPACK_DEBIAN_DEVICE_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVICE_DESCRIPTION
    "device library of Chipwright, for host programs of KQ programmers
The static library through which Chipwright talks to a KQ programmer: the
device object with its commands, the serial and FTDI D2XX ports and the
status objects, with its headers, a CMake package (find_package(Chipwright
COMPONENTS device)) and a pkg-config file (chipwright-device).")

include(CPack)
cpack_add_component_group(programs)
cpack_add_component_group(device)
foreach(component dialog station cli sim common)
    cpack_add_component(${component} GROUP programs)
endforeach()
cpack_add_component(device GROUP device)
