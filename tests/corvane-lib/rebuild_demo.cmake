# Regenerates the demo from its table into OUT and compares every file with the committed one.
# Run by CTest with GEN, LIB, SRC (the demo folder) and OUT set.
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
file(COPY ${SRC}/Public.manifest DESTINATION ${OUT})
execute_process(COMMAND ${GEN} ${SRC}/patches.txt ${OUT} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "make_demo_syx failed (${rc})")
endif()
execute_process(COMMAND ${LIB} build ${OUT}/Public.K1 --manifest ${OUT}/Public.manifest
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "corvane-lib build failed (${rc})")
endif()
file(GLOB made RELATIVE ${OUT} ${OUT}/*.syx)
file(GLOB committed RELATIVE ${SRC} ${SRC}/*.syx)
if(NOT made STREQUAL committed)
  message(FATAL_ERROR "the table makes ${made}, the demo holds ${committed}")
endif()
foreach(f ${made} Public.K1)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT}/${f} ${SRC}/${f}
                  RESULT_VARIABLE differ)
  if(differ)
    message(FATAL_ERROR "demo/${f} is not what its sources make; rebuild it with the "
                        "demo-library target")
  endif()
endforeach()
