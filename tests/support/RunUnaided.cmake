# Helpers of the script-mode tests that run installed or unpacked programs
# as a user does.

# Runs a command; fails the test with its outputs when it fails. Sets
# last_output to its standard output.
function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "failed (${rc}): ${ARGN}\n${out}\n${err}")
    endif()
    set(last_output "${out}" PARENT_SCOPE)
endfunction()

# Runs a program with no LD_LIBRARY_PATH and checks that the loader takes
# both of the library's files from lib_dir and that the program succeeds
# with expected in its output.
function(run_unaided program lib_dir expected)
    set(plain ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH)
    run(${plain} ldd ${program})
    file(REAL_PATH ${lib_dir} want)
    foreach(library libterravex.so libterravex_platform.so)
        set(found "")
        if(last_output MATCHES "${library}\\.[0-9]+ => ([^ \n]+)/${library}\\.")
            file(REAL_PATH ${CMAKE_MATCH_1} found)
        endif()
        if(NOT found STREQUAL want)
            message(FATAL_ERROR "${program} does not load ${library} from ${lib_dir}:\n${last_output}")
        endif()
    endforeach()
    run(${plain} ${program} ${ARGN})
    if(NOT last_output MATCHES "${expected}")
        message(FATAL_ERROR "${program} ${ARGN} did not report success: ${last_output}")
    endif()
endfunction()
