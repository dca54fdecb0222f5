# Checks that the shipped program holds none of the framework's test seams, and that a program
# linked with them (the control) shows them, so that a program without symbols cannot pass.
# Usage: cmake -DNM=<nm> -DSHIPPED=<program> -DCONTROL=<program with the seams> -P ShippedSeams.cmake
cmake_minimum_required(VERSION 3.20)

set(seams AfxSetMessageBoxHook AfxSetManualTimers AfxFireTimer AfxGetTimerElapse AfxQtGetWidget
          AfxQtSaveWindowImage)

# seams_in(<program> <out-var>): the seams whose names are among the program's symbols.
function(seams_in program var)
    execute_process(COMMAND ${NM} ${program} RESULT_VARIABLE result OUTPUT_VARIABLE symbols
                    ERROR_VARIABLE errors)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${NM} ${program} failed: ${errors}")
    endif()
    set(found "")
    foreach(seam ${seams})
        string(FIND "${symbols}" "${seam}" at)
        if(NOT at EQUAL -1)
            list(APPEND found ${seam})
        endif()
    endforeach()
    set(${var} "${found}" PARENT_SCOPE)
endfunction()

seams_in(${CONTROL} control)
if(NOT control)
    message(FATAL_ERROR "${CONTROL} shows no test seam: its symbols cannot tell")
endif()
seams_in(${SHIPPED} shipped)
if(shipped)
    list(JOIN shipped ", " text)
    message(FATAL_ERROR "${SHIPPED} holds test seams: ${text}")
endif()
list(JOIN control ", " text)
message(STATUS "${SHIPPED} holds no test seam (the control shows ${text})")
