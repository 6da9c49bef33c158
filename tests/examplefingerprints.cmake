# Every example runs and verifies the fingerprint that its corvex.ini
# carries, and the NED tavel01 carries the compiled tavel01's. Called by CTest as
#   cmake -DCORVEX=<program> -DSOURCE=<source dir> -DWORK=<scratch dir>
#         -DRINGLIB=<ringnode lib> -DPINGPONGLIB=<pingpong lib> -P examplefingerprints.cmake
# A new example needs a line below saying how it runs (the libraries it loads).

set(args_tavel01 "")
set(args_tavel01-ned "")
set(args_ring-ned -l ${RINGLIB})
set(args_first-model -l ${PINGPONGLIB})

file(REMOVE_RECURSE ${WORK})
file(GLOB inis ${SOURCE}/examples/*/corvex.ini)
foreach(ini IN LISTS inis)
  get_filename_component(dir ${ini} DIRECTORY)
  get_filename_component(name ${dir} NAME)
  file(READ ${ini} text)
  if(NOT text MATCHES "\nfingerprint *= *([0-9a-fA-F]+)")
    message(FATAL_ERROR "examples/${name}/corvex.ini carries no fingerprint")
  endif()
  set(value ${CMAKE_MATCH_1})
  set(fingerprint_${name} ${value})
  if(NOT DEFINED args_${name})
    message(FATAL_ERROR "examples/${name}: tests/examplefingerprints.cmake does not say how to run it")
  endif()
  file(COPY ${dir}/ DESTINATION ${WORK}/${name})
  execute_process(COMMAND ${CORVEX} -u Vudodu ${args_${name}} -f corvex.ini
                  WORKING_DIRECTORY ${WORK}/${name} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR NOT out MATCHES "Fingerprint successfully verified: ${value}\n")
    message(FATAL_ERROR "examples/${name}: the fingerprint is not verified (exit ${rc}); if the change of "
                        "behaviour is meant, put the calculated value into its corvex.ini:\n${out}\n${err}")
  endif()
  message(STATUS "examples/${name}: fingerprint ${value} verified")
endforeach()

if(NOT fingerprint_tavel01 STREQUAL fingerprint_tavel01-ned)
  message(FATAL_ERROR "the NED tavel01's fingerprint (${fingerprint_tavel01-ned}) is not the compiled one's "
                      "(${fingerprint_tavel01})")
endif()
