# Runs the kernel's generator and compares its output with the committed table, byte for
# byte. cmake -DPYTHON= -DGENERATOR= -DCOMMITTED= -DOUTPUT= -P check_step_kernel.cmake
execute_process(COMMAND ${PYTHON} ${GENERATOR} ${OUTPUT} RESULT_VARIABLE code ERROR_VARIABLE err)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "${GENERATOR} failed:\n${err}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUTPUT} ${COMMITTED} RESULT_VARIABLE differ)
if(NOT differ EQUAL 0)
  message(FATAL_ERROR "${COMMITTED} is not what ${GENERATOR} writes; rerun it and commit the result")
endif()
