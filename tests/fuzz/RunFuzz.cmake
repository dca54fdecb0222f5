# Runs one fuzz target for FUZZ_SECONDS (20 unless set) on its corpus, with a scratch folder for
# what it finds new.
# Usage: cmake -DFUZZER=<program> -DCORPUS=<folder> -DWORK=<folder> -P RunFuzz.cmake
set(seconds 20)
if(DEFINED ENV{FUZZ_SECONDS})
    set(seconds $ENV{FUZZ_SECONDS})
endif()
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${FUZZER} -max_total_time=${seconds} -timeout=10 -print_final_stats=1
                        ${WORK} ${CORPUS}
                RESULT_VARIABLE result)
file(REMOVE_RECURSE ${WORK})
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${FUZZER} failed: ${result}")
endif()
