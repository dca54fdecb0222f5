# Checks the tree's style with the tool named: shellcheck over its shell scripts (*.sh, *.bash and
# CI's entry points), or clang-format over its C++ sources (.clang-format's rules, --dry-run).
# Usage: cmake -DROOT=<source tree> -DTOOL=<shellcheck|clang-format program> -P CheckStyle.cmake
cmake_minimum_required(VERSION 3.20)

get_filename_component(tool_name ${TOOL} NAME)
if(tool_name MATCHES "shellcheck")
    set(patterns *.sh *.bash)
    set(command ${TOOL} -x)
else()
    set(patterns *.cpp *.h)
    set(command ${TOOL} --dry-run -Werror)
endif()

# The source folders: every top folder but the build folders and the hidden ones, CI's aside.
file(GLOB children LIST_DIRECTORIES true RELATIVE ${ROOT} ${ROOT}/*)
set(files "")
foreach(child ${children})
    if(NOT IS_DIRECTORY ${ROOT}/${child} OR child MATCHES "^build" OR child MATCHES "^\\.")
        continue()
    endif()
    foreach(pattern ${patterns})
        file(GLOB_RECURSE found RELATIVE ${ROOT} ${ROOT}/${child}/${pattern})
        list(APPEND files ${found})
    endforeach()
endforeach()
if(tool_name MATCHES "shellcheck")
    file(GLOB ci RELATIVE ${ROOT} ${ROOT}/.ci/*)
    list(APPEND files ${ci})
endif()
list(SORT files)
list(LENGTH files count)
if(count EQUAL 0)
    message(FATAL_ERROR "no files for ${tool_name} in ${ROOT}")
endif()

# From the root, where the scripts' "shellcheck source=" paths start.
execute_process(COMMAND ${command} ${files} WORKING_DIRECTORY ${ROOT} RESULT_VARIABLE result
                OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${tool_name} finds fault with the tree:\n${out}")
endif()
message(STATUS "${tool_name}: ${count} files clean")
