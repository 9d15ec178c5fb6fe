# Runs scripts/run-game twice on one working folder (fresh install, then installed state) with
# the tools of this build tree; fails on the first run that does not report success.
file(REMOVE_RECURSE ${WORK})
foreach(run fresh installed)
  execute_process(COMMAND bash ${RUN_GAME} --build-dir ${BUILD_DIR} --no-build
                          --work ${WORK} --max-seconds 60
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "run-game (${run}) failed with status ${status}:\n${out}\n${err}")
  endif()
  if(NOT out MATCHES "run-game: success")
    message(FATAL_ERROR "run-game (${run}) did not report success:\n${out}\n${err}")
  endif()
  message(STATUS "run-game (${run}) succeeded")
endforeach()
