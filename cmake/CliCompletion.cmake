# cmake -DCLI=chipwright-cli -DIN=chipwright-cli.bash.in -DOUT=chipwright-cli.bash -P this:
# the bash completion, its lists put in from the program's command table.
execute_process(COMMAND ${CLI} --completion-table OUTPUT_VARIABLE table RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR table STREQUAL "")
    message(FATAL_ERROR "${CLI} --completion-table failed: ${result}")
endif()
file(READ ${IN} text)
string(FIND "${text}" "# @CHIPWRIGHT_CLI_TABLE@\n" at)
if(at LESS 0)
    message(FATAL_ERROR "${IN} has no line # @CHIPWRIGHT_CLI_TABLE@")
endif()
string(REPLACE "# @CHIPWRIGHT_CLI_TABLE@\n" "${table}" text "${text}")
file(WRITE ${OUT}.tmp "${text}")
file(RENAME ${OUT}.tmp ${OUT})
