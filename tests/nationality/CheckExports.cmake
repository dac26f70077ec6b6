# cmake -DLIBRARY=<path> -P CheckExports.cmake : fails unless GetChineseSName is the only defined dynamic
# symbol, carrying the interface version NATIONALITY_1, and the library names itself libnationality.so.1.
execute_process(COMMAND nm -D --defined-only ${LIBRARY} OUTPUT_VARIABLE symbols RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${symbols}")
set(names)
foreach(line ${lines})
    string(REGEX REPLACE "^.* " "" name "${line}")
    list(APPEND names ${name})
endforeach()
list(SORT names)
# the version node itself is listed as an absolute symbol of its own
if(NOT names STREQUAL "GetChineseSName@@NATIONALITY_1;NATIONALITY_1")
    message(FATAL_ERROR "exported: ${names}; expected only GetChineseSName@@NATIONALITY_1")
endif()

execute_process(COMMAND objdump -p ${LIBRARY} OUTPUT_VARIABLE headers RESULT_VARIABLE failed)
if(failed OR NOT headers MATCHES "SONAME +libnationality\\.so\\.1\n")
    message(FATAL_ERROR "${LIBRARY} does not name itself libnationality.so.1")
endif()
