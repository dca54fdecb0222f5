# Checks the layer check itself: a small source tree that keeps every rule passes, and the same
# tree with one wrong include fails with that rule's fault, for each rule.
# Usage: cmake -DCHECK=<CheckLayers.cmake> -DWORK=<scratch folder> -P CheckLayersTest.cmake
cmake_minimum_required(VERSION 3.20)

# A tree that keeps the rules: a core, a backend with a private header, the version table on the
# core, the command on the table and one header of port/, the test seams in tests/, a tool and a
# benchmark that use them, folders without sources, and a build tree whose generated files are
# not sources.
set(clean_files
    "framework/CMakeLists.txt|"
    "framework/WinUser.h|#include \"platform/WinTypes.h\""
    "framework/Wnd.cpp|#include \"framework/Backend.h\"\n#include \"framework/private/CoreHooks.h\""
    "framework/private/CoreHooks.h|#include \"framework/WinUser.h\""
    "framework/qt/CMakeLists.txt|"
    "framework/qt/Resources.h|#include \"framework/ResourceScript.h\""
    "framework/qt/private/QtDialog.h|#include <QDialog>\n#include <QtWidgets/QWidget>"
    "framework/qt/QtDialog.cpp|#include \"framework/qt/private/QtDialog.h\"\n#include <QPainter>"
    "framework/win32/CMakeLists.txt|"
    "framework/win32/Win32Backend.cpp|#include \"framework/Backend.h\""
    "platform/WinTypes.h|#include <windows.h>"
    "app/Dlg.cpp|#include \"framework/Wnd.h\"\n#include \"table/VersionTable.h\""
    "table/VersionTable.h|#include \"framework/WinUser.h\"\n#include \"table/Version.h\""
    "port/D2xxFile.h|#include \"platform/WinTypes.h\""
    "device/Device.h|#include \"platform/WinTypes.h\""
    "sim/Pty.cpp|#include \"platform/WinTypes.h\""
    "cli/Write.cpp|#include \"table/VersionTable.h\"\n#include \"port/D2xxFile.h\""
    "tests/support/FrameworkTestHooks.h|#include \"framework/private/CoreHooks.h\""
    "tools/shot/Shot.cpp|#include \"app/Dlg.h\"\n#include \"tests/support/FrameworkTestHooks.h\""
    "bench/Bench.cpp|#include \"tests/support/qt/QtTestHooks.h\"\n#include \"sim/Pty.h\"\n#include \"cli/Cli.h\""
    "docs/notes.md|"
    "scripts/run.sh|"
    "build/CMakeCache.txt|"
    "build/app/resources.cpp|#include \"tests/support/FrameworkTestHooks.h\"")

# One wrong include each: file|its text|the fault the check must name.
set(fault_cases
    "framework/Afx.h|#include <QWidget>|framework/Afx.h includes <QWidget>: framework/'s public headers stay clear of the toolkits"
    "framework/qt/Face.h|#include <QtWidgets/QWidget>|framework/qt/Face.h includes <QtWidgets/QWidget>: framework/'s public headers"
    "framework/WinUser.h|#include <Windows.h>|framework/WinUser.h includes <Windows.h>: framework/'s public headers"
    "framework/WinApp.cpp|#include \"framework/qt/Resources.h\"|framework/WinApp.cpp includes framework/qt/Resources.h: the core reaches a backend through framework/Backend.h only"
    "framework/Gdi.cpp|#include <QPainter>|framework/Gdi.cpp includes <QPainter>: the core includes no toolkit's headers"
    "framework/private/Hook.h|#include <QObject>|framework/private/Hook.h includes <QObject>: the core includes no toolkit's headers"
    "app/Dlg.cpp|#include \"tests/support/FrameworkTestHooks.h\"|app/Dlg.cpp includes tests/support/FrameworkTestHooks.h: test machinery"
    "framework/Wnd.cpp|#include \"framework/TestHooks.h\"|framework/Wnd.cpp includes framework/TestHooks.h: test machinery"
    "framework/qt/QtApi.cpp|#include \"framework/qt/QtTestHooks.h\"|framework/qt/QtApi.cpp includes framework/qt/QtTestHooks.h: test machinery"
    "res/app.rc|#include \"tests/support/Ids.h\"|res/app.rc includes tests/support/Ids.h: test machinery"
    "app/Dlg.cpp|#include \"framework/qt/private/QtDialog.h\"|app/Dlg.cpp includes framework/qt/private/QtDialog.h, private to framework/qt/"
    "table/VersionTable.h|#include \"app/Dlg.h\"|table/VersionTable.h includes app/Dlg.h: table/ builds on platform, framework, record, table only"
    "framework/String.h|#include \"table/Version.h\"|framework/String.h includes table/Version.h: framework/ builds on platform, framework only"
    "cli/Write.cpp|#include \"app/Dlg.h\"|cli/Write.cpp includes app/Dlg.h: cli/ builds on"
    "cli/Doctor.cpp|#include \"framework/Wnd.h\"|cli/Doctor.cpp includes framework/Wnd.h: cli/ builds on"
    "cli/List.cpp|#include \"port/Serial.h\"|cli/List.cpp includes port/Serial.h: cli/ builds on"
    "sim/Pty.cpp|#include \"device/Device.h\"|sim/Pty.cpp includes device/Device.h: sim/ builds on platform, sim only"
    "bench/Bench.cpp|#include \"tools/shot/Shot.h\"|bench/Bench.cpp includes tools/shot/Shot.h: bench/ builds on"
    "tools/shot/Shot.cpp|#include \"bench/Probe.h\"|tools/shot/Shot.cpp includes bench/Probe.h: tools/ builds on"
    "lab/Probe.cpp|#include \"platform/WinTypes.h\"|lab/ holds sources but no allowed_lab list says what it may include")

# write_tree(<root> <entries...>): each entry path|text, with \n for line breaks.
function(write_tree root)
    file(REMOVE_RECURSE ${root})
    foreach(entry ${ARGN})
        string(FIND "${entry}" "|" bar)
        string(SUBSTRING "${entry}" 0 ${bar} path)
        math(EXPR start "${bar} + 1")
        string(SUBSTRING "${entry}" ${start} -1 text)
        string(REPLACE "\\n" "\n" text "${text}")
        file(WRITE ${root}/${path} "${text}\n")
    endforeach()
endfunction()

# run_check(<root> <result-var> <output-var>)
function(run_check root result_var output_var)
    execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${root} -P ${CHECK}
                    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
    set(${result_var} ${result} PARENT_SCOPE)
    set(${output_var} "${out}${err}" PARENT_SCOPE)
endfunction()

set(failures "")
write_tree(${WORK}/clean ${clean_files})
run_check(${WORK}/clean result output)
if(NOT result EQUAL 0)
    list(APPEND failures "the clean tree fails:\n${output}")
endif()

set(index 0)
foreach(case ${fault_cases})
    string(REPLACE "|" ";" parts "${case}")
    list(GET parts 0 path)
    list(GET parts 1 text)
    list(GET parts 2 expected)
    set(root ${WORK}/fault${index})
    # The clean tree with the wrong include added to (or put in place of) the file.
    set(entries "")
    foreach(entry ${clean_files})
        if(NOT entry MATCHES "^${path}\\|")
            list(APPEND entries "${entry}")
        endif()
    endforeach()
    list(APPEND entries "${path}|${text}")
    write_tree(${root} ${entries})
    run_check(${root} result output)
    string(REPLACE "\n" " " flat "${output}")
    string(REGEX REPLACE "  +" " " flat "${flat}")
    string(FIND "${flat}" "${expected}" at)
    if(result EQUAL 0 OR at EQUAL -1)
        list(APPEND failures "${path} with ${text}: expected \"${expected}\", got:\n${output}")
    endif()
    math(EXPR index "${index} + 1")
endforeach()

if(failures)
    list(JOIN failures "\n" text)
    message(FATAL_ERROR "${text}")
endif()
list(LENGTH fault_cases count)
message(STATUS "The layer check passes the clean tree and names each of ${count} faults")
