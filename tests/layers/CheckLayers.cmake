# Checks that the source folders include one way only: each folder names only the folders it may
# build on, and a backend's private headers stay inside that backend.
# Usage: cmake -DROOT=<source tree> -P CheckLayers.cmake
cmake_minimum_required(VERSION 3.20)

# folder -> the project folders its files may include, or single headers of another folder.
set(allowed_platform platform)
set(allowed_status status)
set(allowed_port platform status port)
set(allowed_device platform status port device)
set(allowed_framework platform framework)
set(allowed_sim platform sim)
set(allowed_record platform record)
set(allowed_run platform status port device run)
set(allowed_app platform device framework record res run app)
# chipwright-cli reads the version table with the dialog's reader, and nothing else of app/; of
# port/, it names the D2XX library's file.
set(allowed_cli platform device record run cli app/ConfFile.h app/DataEncoding.h port/D2xxFile.h)
set(layers platform status port device framework sim record run app cli)
# No header of these folders may include an OS's own interface.
set(system_headers termios.h dlfcn.h windows.h)

set(faults "")
foreach(layer ${layers})
    file(GLOB_RECURSE files ${ROOT}/${layer}/*.h ${ROOT}/${layer}/*.cpp)
    foreach(file ${files})
        file(RELATIVE_PATH relative ${ROOT} ${file})
        file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
        foreach(line ${includes})
            string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]*)[>\"].*" "\\1" target
                   "${line}")
            string(REGEX MATCH "^[^/]+" folder "${target}")
            if(target MATCHES "/" AND IS_DIRECTORY ${ROOT}/${folder}
               AND NOT folder IN_LIST allowed_${layer} AND NOT target IN_LIST allowed_${layer})
                list(JOIN allowed_${layer} ", " allowed)
                list(APPEND faults "${relative} includes ${target}: ${layer}/ builds on ${allowed} only")
            endif()
            if(target MATCHES "/private/")
                string(REGEX REPLACE "/private/.*" "" backend "${target}")
                string(FIND "${relative}" "${backend}/" at)
                if(NOT at EQUAL 0)
                    list(APPEND faults "${relative} includes ${target}, private to ${backend}/")
                endif()
            endif()
            if(relative MATCHES "\\.h$" AND NOT layer STREQUAL "platform"
               AND target IN_LIST system_headers)
                list(APPEND faults "${relative} includes <${target}>: only platform/ may")
            endif()
        endforeach()
    endforeach()
endforeach()

if(faults)
    list(JOIN faults "\n  " text)
    message(FATAL_ERROR "Layers include against their direction:\n  ${text}")
endif()
message(STATUS "Layers include one way")
