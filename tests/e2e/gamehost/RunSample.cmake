# Runs gamehost on the sample in a scratch folder; fails unless it exits 0 and the sample's
# routine, template and quit lines appear.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(
  COMMAND ${GAMEHOST} --project ${PROJECT} --writable ${WORK}/writable --prefs ${WORK}/prefs.db
          --headless --log --max-seconds 30
  WORKING_DIRECTORY ${WORK}
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
message("${out}${err}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gamehost exited with ${status}")
endif()
foreach(line "waited, game time" "instantiated 'Ball\\(Clone\\)'" "quitting after" "application quit")
  if(NOT "${out}${err}" MATCHES "${line}")
    message(FATAL_ERROR "missing in the output: ${line}")
  endif()
endforeach()
if("${out}${err}" MATCHES "stopping \\(--max-seconds")
  message(FATAL_ERROR "the sample did not quit by itself")
endif()
