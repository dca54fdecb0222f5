# Checks that the source folders include one way only: each folder names only the folders it may
# build on, a backend's private headers stay inside that backend, the dialog framework's core and
# public headers stay clear of the toolkits, and test machinery stays out of what ships; and that
# the folders above platform/ offer one face on every OS: an #if on the OS only in an OS folder
# (linux/, win32/).
# Usage: cmake -DROOT=<source tree> -P CheckLayers.cmake
cmake_minimum_required(VERSION 3.20)

# The allowed directions, in this one place: allowed_<folder> lists the project folders the files of
# <folder>/ may include (its own among them), or single headers of another folder. Every top folder
# that holds sources needs a list here, or must be one of free_folders; a folder not named in a
# list is one it may not include.
set(allowed_platform platform)
set(allowed_status status)
set(allowed_port platform status port)
set(allowed_device platform status port device)
set(allowed_framework platform framework)
set(allowed_sim platform sim)
set(allowed_record platform record)
set(allowed_run platform status port device run)
# The version table, which the dialog and chipwright-cli both read, on the framework's base classes.
set(allowed_table platform framework record table)
set(allowed_app platform device framework record res run table app)
# The station window: the dialog's layers, its own model beside them.
set(allowed_station platform device framework record res run table station)
set(allowed_res res)
# The Windows installer's helper stands alone.
set(allowed_installer installer)
# Of port/, chipwright-cli names the D2XX library's file and the line trace's switch only;
# framework/ it meets only through table/'s headers.
set(allowed_cli platform device record run table cli port/D2xxFile.h port/PortTrace.h)
# The tools and the benchmarks build on everything, the test seams of tests/ among it, but on
# each other.
set(built_folders platform status port device framework sim record run table app station res cli
                  tests)
set(allowed_tools ${built_folders} tools)
set(allowed_bench ${built_folders} bench)
# Folders that may include anything: the tests.
set(free_folders tests)

# The checked folders are those with an allowed_ list.
get_cmake_property(variables VARIABLES)
set(layers "")
foreach(variable ${variables})
    if(variable MATCHES "^allowed_(.+)$")
        list(APPEND layers ${CMAKE_MATCH_1})
    endif()
endforeach()
# No header of these folders may include an OS's own interface.
set(system_headers termios.h dlfcn.h windows.h)
# Folders whose files choose nothing by the OS outside their OS folders; the macros that name one.
set(one_face_layers app cli run device record table station)
set(os_folders linux win32)
set(os_macros _WIN32 _WIN64 WIN32 __linux__ __linux __unix__ __unix __APPLE__ __MINGW32__
              __MINGW64__ __CYGWIN__)
list(JOIN os_macros "|" os_macro_pattern)
# Folders of test machinery, never shipped: only they may include a header of tests/ or a test
# hook header (one named *TestHooks.h, wherever it is). The benchmarks measure through the same
# seams as the tests.
set(test_folders tests tools bench)
# A toolkit's own headers: Qt's classes (<QWidget>, <QtWidgets/QWidget>) and the Win32 interface.
set(toolkit_header_regex "^(Q[A-Za-z0-9_]*|Qt[A-Za-z0-9_]*/.*|[Ww][Ii][Nn][Dd][Oo][Ww][Ss]\\.[Hh])$")

# The dialog framework's backends: its subfolders that build a library of their own.
set(framework_backends "")
file(GLOB framework_children LIST_DIRECTORIES true ${ROOT}/framework/*)
foreach(child ${framework_children})
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
        get_filename_component(name ${child} NAME)
        list(APPEND framework_backends ${name})
    endif()
endforeach()

# include_targets(<file> <out-var>): what the file's #include lines name.
function(include_targets file var)
    file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    set(targets "")
    foreach(line ${includes})
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]*)[>\"].*" "\\1" target
               "${line}")
        list(APPEND targets "${target}")
    endforeach()
    set(${var} "${targets}" PARENT_SCOPE)
endfunction()

set(faults "")

# Every top folder that holds sources is checked, or free: a new folder needs its allowed_ list.
file(GLOB top_children LIST_DIRECTORIES true ${ROOT}/*)
foreach(child ${top_children})
    get_filename_component(folder ${child} NAME)
    if(NOT IS_DIRECTORY ${child} OR folder IN_LIST layers OR folder IN_LIST free_folders
       OR folder MATCHES "^\\." OR EXISTS ${child}/CMakeCache.txt)
        continue()
    endif()
    file(GLOB_RECURSE sources ${child}/*.h ${child}/*.cpp ${child}/*.c ${child}/*.rc)
    if(sources)
        list(APPEND faults "${folder}/ holds sources but no allowed_${folder} list says what it may include")
    endif()
endforeach()

foreach(layer ${layers})
    file(GLOB_RECURSE files ${ROOT}/${layer}/*.h ${ROOT}/${layer}/*.cpp ${ROOT}/${layer}/*.c
         ${ROOT}/${layer}/*.rc)
    foreach(file ${files})
        file(RELATIVE_PATH relative ${ROOT} ${file})
        include_targets(${file} targets)
        # Where in the framework the file is: core, or the backend of that name; and whether it
        # is a header others may include (outside every private/ folder).
        set(backend "")
        set(core FALSE)
        if(layer STREQUAL "framework")
            string(REGEX REPLACE "^framework/([^/]+)/.*" "\\1" sub "${relative}")
            if(NOT sub STREQUAL relative AND sub IN_LIST framework_backends)
                set(backend ${sub})
            else()
                set(core TRUE)
            endif()
        endif()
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
        set(public_header FALSE)
        if(layer STREQUAL "framework" AND relative MATCHES "\\.h$"
           AND NOT relative MATCHES "/private/")
            set(public_header TRUE)
        endif()
        foreach(target ${targets})
            string(REGEX MATCH "^[^/]+" folder "${target}")
            if(target MATCHES "/" AND IS_DIRECTORY ${ROOT}/${folder}
               AND NOT folder IN_LIST allowed_${layer} AND NOT target IN_LIST allowed_${layer})
                list(JOIN allowed_${layer} ", " allowed)
                list(APPEND faults "${relative} includes ${target}: ${layer}/ builds on ${allowed} only")
            endif()
            if(target MATCHES "/private/")
                string(REGEX REPLACE "/private/.*" "" owner "${target}")
                string(FIND "${relative}" "${owner}/" at)
                if(NOT at EQUAL 0)
                    list(APPEND faults "${relative} includes ${target}, private to ${owner}/")
                endif()
            endif()
            if(relative MATCHES "\\.h$" AND NOT layer STREQUAL "platform"
               AND target IN_LIST system_headers)
                list(APPEND faults "${relative} includes <${target}>: only platform/ may")
            endif()
            if(public_header AND target MATCHES "${toolkit_header_regex}")
                list(APPEND faults
                     "${relative} includes <${target}>: framework/'s public headers stay clear of the toolkits")
            endif()
            if(core)
                foreach(name ${framework_backends})
                    if(target MATCHES "^framework/${name}/")
                        list(APPEND faults
                             "${relative} includes ${target}: the core reaches a backend through framework/Backend.h only")
                    endif()
                endforeach()
                if(target MATCHES "${toolkit_header_regex}")
                    list(APPEND faults
                         "${relative} includes <${target}>: the core includes no toolkit's headers")
                endif()
            endif()
        endforeach()
    endforeach()
endforeach()

# Test machinery stays out of what ships: every folder of sources but the test folders (and build
# trees, which hold a CMakeCache.txt) is searched.
file(GLOB top_children LIST_DIRECTORIES true ${ROOT}/*)
foreach(child ${top_children})
    get_filename_component(folder ${child} NAME)
    if(NOT IS_DIRECTORY ${child} OR folder IN_LIST test_folders OR folder MATCHES "^\\."
       OR EXISTS ${child}/CMakeCache.txt)
        continue()
    endif()
    file(GLOB_RECURSE files ${child}/*.h ${child}/*.cpp ${child}/*.c ${child}/*.rc)
    foreach(file ${files})
        file(RELATIVE_PATH relative ${ROOT} ${file})
        include_targets(${file} targets)
        foreach(target ${targets})
            if(target MATCHES "^tests/" OR target MATCHES "TestHooks\\.h$")
                list(JOIN test_folders "/, " test_list)
                list(APPEND faults
                     "${relative} includes ${target}: test machinery, for ${test_list}/ only")
            endif()
        endforeach()
    endforeach()
endforeach()

if(faults)
    list(JOIN faults "\n  " text)
    message(FATAL_ERROR "Layers include against their direction or choose by the OS:\n  ${text}")
endif()
message(STATUS "Layers include one way and offer one face on every OS")
