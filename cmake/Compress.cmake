# chipwright_gzip(<target> <input> <output>): <output> is <input> compressed with gzip for
# installing (manual pages, the changelog), made by the target <target> of ALL.
function(chipwright_gzip target input output)
    find_program(CHIPWRIGHT_GZIP gzip REQUIRED)
    # -n: no name or time stamp in the file, so that a rebuild gives the same bytes.
    add_custom_command(OUTPUT ${output}
        COMMAND ${CHIPWRIGHT_GZIP} -9 -n -c ${input} > ${output}
        DEPENDS ${input}
        COMMENT "Compressing ${output}")
    add_custom_target(${target} ALL DEPENDS ${output})
endfunction()
