# Installs the build into WORK/first, moves the tree to WORK/moved and runs the installed
# gamehost on the installed minimal sample from WORK/elsewhere: it must use the scenes of the
# moved tree, run the sample until it quits, and the other programs must start from there.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/elsewhere)
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${WORK}/first
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed with ${status}:\n${out}\n${err}")
endif()
file(RENAME ${WORK}/first ${WORK}/moved)
set(prefix ${WORK}/moved)
foreach(file bin/gamehost bin/hostdev bin/hostpack bin/hostscript share/gamehost/settings.toml
             share/gamehost/scenes/UpgradeScene.json share/gamehost/scenes/LoginScene.json
             share/gamehost/samples/minimal/GameTag.txt)
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "the installed tree lacks ${file}")
  endif()
endforeach()

execute_process(
  COMMAND ${prefix}/bin/gamehost --project ${prefix}/share/gamehost/samples/minimal
          --writable ${WORK}/writable --prefs ${WORK}/prefs.db --headless --log --max-seconds 30
  WORKING_DIRECTORY ${WORK}/elsewhere
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the installed gamehost exited with ${status}:\n${out}\n${err}")
endif()
foreach(line "host scenes from ${prefix}/share/gamehost/scenes/" "instantiated 'Ball\\(Clone\\)'"
             "application quit")
  if(NOT "${out}${err}" MATCHES "${line}")
    message(FATAL_ERROR "missing in the installed gamehost's output: ${line}\n${out}\n${err}")
  endif()
endforeach()

foreach(program gamehost hostdev hostpack)
  execute_process(COMMAND ${prefix}/bin/${program} --help WORKING_DIRECTORY ${WORK}/elsewhere
                  RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the installed ${program} --help exited with ${status}")
  endif()
endforeach()
