# Fails unless the objects define exactly one function that other objects can see,
# EXPECTED: a weak or global definition of any other code could be the copy the linker
# keeps. Data is left out (constant tables, the unwinder's DW.ref words): its bytes are
# the same in every object, whatever instructions the object was built for.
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
  if(line MATCHES ":$")
    continue()
  endif()
  # posix format: the type letter follows the name; T and W are code, i an indirect
  # function, everything else data.
  if(NOT line MATCHES "^[^ ]+ [TWi] ")
    continue()
  endif()
  string(REGEX MATCH "^[^ ]+" name "${line}")
  list(APPEND defined "${name}")
endforeach()
if(NOT defined STREQUAL EXPECTED)
  message(FATAL_ERROR "expected only ${EXPECTED}, found: ${defined}")
endif()
message(STATUS "only ${EXPECTED} is defined")
