# chipwright's arguments: --help and -h print the usage, anything else exits 2 with a message;
# none of them opens a window. RUNNER (a list, may be empty) runs the program: wine for Windows.

# --help and -h: the usage on standard output, exit status 0, no display looked for.
foreach(option --help -h)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=WAYLAND_DISPLAY --unset=QT_QPA_PLATFORM
                            DISPLAY=:9876 ${RUNNER} ${PROGRAM} ${option}
                    RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_VARIABLE out TIMEOUT 120)
    if(NOT rc STREQUAL "0" OR NOT out MATCHES "^Usage: chipwright\r?\n.*--version" OR NOT err STREQUAL "")
        message(FATAL_ERROR "${option}: exit status '${rc}', stdout '${out}', stderr '${err}'")
    endif()
endforeach()

# Anything else, before or after a known option: exit status 2, the argument named, no window.
foreach(args "--bogus" "-x" "data.txt" "--version;--help" "--help;extra")
    list(GET args -1 wrong)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen
                            ${RUNNER} ${PROGRAM} ${args}
                    RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_VARIABLE out TIMEOUT 120)
    if(NOT rc STREQUAL "2" OR NOT err MATCHES "^chipwright: [a-z ]+ '${wrong}'\r?\nTry 'chipwright --help'"
       OR NOT out STREQUAL "")
        message(FATAL_ERROR "'${args}': exit status '${rc}', stdout '${out}', stderr '${err}'")
    endif()
endforeach()
