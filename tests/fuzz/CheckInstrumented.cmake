# Runs a fuzz target once over its seeds and reads libFuzzer's coverage at exit: fails unless
# the seeds covered functions of the reader's own sources (.cpp files under `READER`). A
# reader compiled without coverage would leave libFuzzer blind to its branches, however long
# it runs.
# -DPROGRAM=<fuzz target> -DSEEDS=<seed folder> -DREADER=<path under the tree, e.g. src/models/rooms/>
execute_process(COMMAND ${PROGRAM} -runs=0 -print_coverage=1 ${SEEDS}
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(APPEND out "${err}")
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} failed on its seeds (${result}):\n${out}")
endif()
string(REGEX MATCHALL "\nCOVERED_FUNC: [^\n]*" covered "${out}")
set(reached 0)
foreach(line IN LISTS covered)
    if(line MATCHES "${READER}[^ ]*\\.cpp:")
        math(EXPR reached "${reached} + 1")
    endif()
endforeach()
list(LENGTH covered total)
if(reached EQUAL 0)
    message(FATAL_ERROR "The seeds of ${PROGRAM} covered ${total} instrumented functions, none in ${READER}: "
        "the reader is not instrumented")
endif()
message(STATUS "${reached} of the ${total} functions the seeds covered lie in ${READER}")
