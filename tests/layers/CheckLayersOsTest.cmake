# Checks CheckLayers.cmake itself on trees it writes: an OS #if in a folder above platform/ fails
# it, in every form, and the same lines in an OS folder or in platform/ pass.
# Usage: cmake -DCHECK=<CheckLayers.cmake> -DWORK=<scratch folder> -P CheckLayersOsTest.cmake
cmake_minimum_required(VERSION 3.20)

# Runs the check on a tree of the given files ("path" "text" pairs, no semicolon in a text); sets
# passed and output.
function(check_tree name)
    set(root ${WORK}/${name})
    file(REMOVE_RECURSE ${root})
    set(files ${ARGN})
    list(LENGTH files count)
    math(EXPR last "${count} - 1")
    foreach(i RANGE 0 ${last} 2)
        math(EXPR j "${i} + 1")
        list(GET files ${i} path)
        list(GET files ${j} text)
        file(WRITE ${root}/${path} "${text}\n")
    endforeach()
    execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${root} -P ${CHECK}
                    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(result EQUAL 0)
        set(passed TRUE PARENT_SCOPE)
    else()
        set(passed FALSE PARENT_SCOPE)
    endif()
    set(output "${out}${err}" PARENT_SCOPE)
endfunction()

set(failures "")

# Each form of an OS condition, in each folder that offers one face.
set(conditions "#ifdef _WIN32" "#ifndef _WIN32" "#if defined(_WIN32)" "  #  if !defined(__linux__)"
               "#elif defined WIN32" "#if _WIN64 && X")
foreach(layer app cli run device record table)
    foreach(condition ${conditions})
        check_tree(fault ${layer}/Thing.cpp "// one\n${condition}\nint n\n#endif")
        if(passed OR NOT output MATCHES "${layer}/Thing.cpp chooses by the OS")
            list(APPEND failures "'${condition}' in ${layer}/ was not found:\n${output}")
        endif()
    endforeach()
endforeach()

# Allowed: the OS folders of those layers, platform/ and port/, and names that only contain an OS
# macro's letters.
check_tree(allowed record/linux/File.cpp "#ifndef _WIN32\n#endif"
           record/win32/File.cpp "#ifdef _WIN32\n#endif"
           platform/WinTypes.h "#ifdef _WIN32\n#endif"
           port/D2xx.h "#ifdef _WIN32\n#endif"
           app/Names.cpp "#ifdef CHIPWRIGHT_WIN32_STYLE\n#endif\n#if MY__linux__X\n#endif"
           cli/Text.cpp "// #ifdef _WIN32 in a comment\nconst char* p = \"_WIN32\"")
if(NOT passed)
    list(APPEND failures "a tree without OS conditions above platform/ failed:\n${output}")
endif()

if(failures)
    list(JOIN failures "\n" text)
    message(FATAL_ERROR "${text}")
endif()
message(STATUS "The layer check finds every OS condition above platform/ and no other")
