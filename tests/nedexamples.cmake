# End-to-end runs of the NED examples, called by CTest as
#   cmake -DCORVEX=<program> -DSOURCE=<source dir> -DWORK=<scratch dir> [-DRINGLIB=<ringnode lib>] -DCASE=<case> -P nedexamples.cmake
# CASE tavel01: the NED tavel01 and the compiled one, run with the same
#   seeds, must write byte-identical corvex.vec and corvex.sca files.
# CASE ring: the token ring, loaded from a directory of NED files with the
#   node behaviour from a shared library, runs to its time limit.
# CASE values: a ring whose results show that NED time constants and sizeof
#   keep their exact values.

function(run_corvex dir)
  execute_process(COMMAND ${CORVEX} -u Vudodu ${ARGN}
                  WORKING_DIRECTORY ${dir} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR out MATCHES "Error" OR NOT out MATCHES "Simulation time limit reached")
    message(FATAL_ERROR "corvex ${ARGN} in ${dir} failed (exit ${rc}):\n${out}\n${err}")
  endif()
endfunction()

file(REMOVE_RECURSE ${WORK})

if(CASE STREQUAL "tavel01")
  foreach(seed default 4242)
    set(compiled ${WORK}/${seed}/compiled)
    set(ned ${WORK}/${seed}/ned)
    file(MAKE_DIRECTORY ${compiled} ${ned})
    file(COPY ${SOURCE}/examples/tavel01/corvex.ini DESTINATION ${compiled})
    file(COPY ${SOURCE}/examples/tavel01-ned/corvex.ini ${SOURCE}/examples/tavel01-ned/tavel01.ned DESTINATION ${ned})
    set(seedargs)
    if(NOT seed STREQUAL "default")
      # read first, so that its empty fingerprint comes before the example's
      # (which holds for the example's seeds)
      file(WRITE ${WORK}/${seed}/seed.ini "[General]\nseed-0-mt = ${seed}\n[Run 1]\nfingerprint =\n")
      set(seedargs -f ../seed.ini)
    endif()
    run_corvex(${compiled} ${seedargs} -f corvex.ini)
    run_corvex(${ned} ${seedargs} -f corvex.ini)
    foreach(result corvex.vec corvex.sca)
      file(SIZE ${compiled}/${result} size)
      if(size EQUAL 0)
        message(FATAL_ERROR "${compiled}/${result} is empty")
      endif()
      execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${compiled}/${result} ${ned}/${result} RESULT_VARIABLE differ)
      if(differ)
        message(FATAL_ERROR "${result} of the NED tavel01 differs from the compiled one (seeds: ${seed})")
      endif()
    endforeach()
  endforeach()
  message(STATUS "NED and compiled tavel01 wrote identical results")
elseif(CASE STREQUAL "ring")
  file(MAKE_DIRECTORY ${WORK})
  file(GLOB nedfiles ${SOURCE}/examples/ring-ned/*.ned)
  file(COPY ${nedfiles} ${SOURCE}/examples/ring-ned/corvex.ini DESTINATION ${WORK})
  string(REGEX REPLACE "\\.so$" "" lib ${RINGLIB})
  run_corvex(${WORK} -l ${lib} -f corvex.ini)
  file(READ ${WORK}/corvex.sca sca)
  if(NOT sca MATCHES "run 1 \"ring\"" OR NOT sca MATCHES "scalar \"ring.node\\[9\\]\" \t\"token visits\" \t[1-9]")
    message(FATAL_ERROR "unexpected scalars of the ring:\n${sca}")
  endif()
  message(STATUS "token ring ran")
elseif(CASE STREQUAL "values")
  file(MAKE_DIRECTORY ${WORK})
  file(COPY ${SOURCE}/examples/ring-ned/ringnode.ned ${SOURCE}/tests/data/nedvalues/ring3.ned
            ${SOURCE}/tests/data/nedvalues/corvex.ini DESTINATION ${WORK})
  string(REGEX REPLACE "\\.so$" "" lib ${RINGLIB})
  run_corvex(${WORK} -l ${lib} -f corvex.ini)
  file(READ ${WORK}/corvex.sca sca)
  foreach(i 0 1 2)
    if(NOT sca MATCHES "scalar \"ring3.node\\[${i}\\]\" \t\"mean round trip\" \t3.718701\n")
      message(FATAL_ERROR "node[${i}]: the mean round trip should be 3.718701 s:\n${sca}")
    endif()
  endforeach()
  message(STATUS "time constant and sizeof kept their values")
else()
  message(FATAL_ERROR "unknown CASE ${CASE}")
endif()
