# Fails unless the objects define exactly one symbol that other objects can see, EXPECTED:
# a weak or global definition of anything else could be the copy the linker keeps. The
# unwinder's DW.ref words are left out: each holds an address, the same in every object.
#   cmake -DNM=nm -DOBJECTS=a.o;b.o -DEXPECTED=symbol -P defined_symbols.cmake
execute_process(COMMAND ${NM} --defined-only --extern-only --format=posix ${OBJECTS}
                OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${OBJECTS}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${listing}")
set(defined "")
foreach(line IN LISTS lines)
  # posix format: "name type value size"; file headers end with a colon.
  if(line MATCHES ":$" OR line MATCHES "^DW\\.ref\\.")
    continue()
  endif()
  string(REGEX MATCH "^[^ ]+" name "${line}")
  list(APPEND defined "${name}")
endforeach()
if(NOT defined STREQUAL EXPECTED)
  message(FATAL_ERROR "expected only ${EXPECTED}, found: ${defined}")
endif()
message(STATUS "only ${EXPECTED} is defined")
