# Builds the .deb with CPack into WORK and checks its contents and dependencies.
file(REMOVE_RECURSE ${WORK})
execute_process(COMMAND cpack -G DEB -B ${WORK} --config ${BUILD_DIR}/CPackConfig.cmake
                WORKING_DIRECTORY ${BUILD_DIR}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(GLOB debs ${WORK}/gamehost_*.deb)
if(NOT status EQUAL 0 OR NOT debs)
  message(FATAL_ERROR "cpack made no package (status ${status}):\n${out}\n${err}")
endif()
list(GET debs 0 deb)
execute_process(COMMAND dpkg-deb -c ${deb} OUTPUT_VARIABLE contents RESULT_VARIABLE status)
execute_process(COMMAND dpkg-deb -f ${deb} Depends OUTPUT_VARIABLE depends)
foreach(file usr/bin/gamehost usr/bin/hostdev usr/bin/hostpack usr/bin/hostscript
             usr/share/gamehost/scenes/UpgradeScene.json usr/share/gamehost/settings.toml
             usr/share/gamehost/samples/minimal/GameTag.txt)
  if(NOT contents MATCHES "\\./${file}\n")
    message(FATAL_ERROR "the package lacks /${file}:\n${contents}")
  endif()
endforeach()
if(NOT depends MATCHES "liblua5\\.3")
  message(FATAL_ERROR "the package does not depend on the Lua library: ${depends}")
endif()
