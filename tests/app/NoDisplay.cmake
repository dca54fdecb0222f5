# chipwright without a display: a message on standard error and exit status 1, never an abort;
# --version answers without one.
foreach(case "unset" "unreachable")
    if(case STREQUAL "unset")
        set(env --unset=DISPLAY --unset=WAYLAND_DISPLAY --unset=QT_QPA_PLATFORM)
        set(expected "no display to show the window on")
    else()
        set(env --unset=WAYLAND_DISPLAY --unset=QT_QPA_PLATFORM DISPLAY=:9876)
        set(expected "cannot open the display")
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} -E env ${env} ${PROGRAM}
                    RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_VARIABLE out TIMEOUT 30)
    if(NOT rc STREQUAL "1")
        message(FATAL_ERROR "${case} display: exit status '${rc}', expected 1; stderr: ${err}")
    endif()
    if(NOT err MATCHES "^chipwright: .*${expected}")
        message(FATAL_ERROR "${case} display: unexpected stderr: ${err}")
    endif()
endforeach()

# --version: the name and the full version, exit status 0, and no display looked for.
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=WAYLAND_DISPLAY --unset=QT_QPA_PLATFORM
                        DISPLAY=:9876 ${PROGRAM} --version
                RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_VARIABLE out TIMEOUT 30)
if(NOT rc STREQUAL "0" OR NOT out STREQUAL "chipwright ${VERSION}\n" OR NOT err STREQUAL "")
    message(FATAL_ERROR "--version: exit status '${rc}', stdout '${out}', stderr '${err}'")
endif()

