# Checks that the source folders include one way only: each folder names only the folders it may
# build on, and a backend's private headers stay inside that backend; and that the folders above
# platform/ offer one face on every OS: an #if on the OS only in an OS folder (linux/, win32/).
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
# Folders whose files choose nothing by the OS outside their OS folders; the macros that name one.
set(one_face_layers app cli run device record)
set(os_folders linux win32)
set(os_macros _WIN32 _WIN64 WIN32 __linux__ __linux __unix__ __unix __APPLE__ __MINGW32__
              __MINGW64__ __CYGWIN__)
list(JOIN os_macros "|" os_macro_pattern)

set(faults "")
foreach(layer ${layers})
    file(GLOB_RECURSE files ${ROOT}/${layer}/*.h ${ROOT}/${layer}/*.cpp)
    foreach(file ${files})
        file(RELATIVE_PATH relative ${ROOT} ${file})
        file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
        # An #if, #ifdef, #ifndef or #elif that names an OS, outside an OS folder.
        set(in_os_folder FALSE)
        foreach(os ${os_folders})
            if(relative MATCHES "/${os}/")
                set(in_os_folder TRUE)
            endif()
        endforeach()
        if(layer IN_LIST one_face_layers AND NOT in_os_folder)
            file(STRINGS ${file} conditions
                 REGEX "^[ \t]*#[ \t]*(if|ifdef|ifndef|elif)[^A-Za-z0-9_]")
            foreach(line ${conditions})
                if(" ${line} " MATCHES "[^A-Za-z0-9_](${os_macro_pattern})[^A-Za-z0-9_]")
                    string(STRIP "${line}" condition)
                    set(fault "${relative} chooses by the OS (${condition}):")
                    list(APPEND faults "${fault} put it behind platform/ or in an OS folder")
                endif()
            endforeach()
        endif()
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
    message(FATAL_ERROR "Layers include against their direction or choose by the OS:\n  ${text}")
endif()
message(STATUS "Layers include one way and offer one face on every OS")
