# Builds a sample's content with hostpack and assembles a client project from it, as
# scripts/run-game does: OUT/content (hostpack's output), OUT/project/GameTag.txt and
# OUT/project/HostClient/Assets/StreamingAssets.
#   cmake -DHOSTPACK=... -DSAMPLE=samples/game -DOUT=... -P BuildSample.cmake
file(REMOVE_RECURSE ${OUT})
execute_process(COMMAND ${HOSTPACK} build --assets ${SAMPLE}/assets --desc ${SAMPLE}/content.toml
                        --out ${OUT}/content
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "hostpack could not build ${SAMPLE}: ${output}")
endif()
file(MAKE_DIRECTORY ${OUT}/project/HostClient/Assets)
if(EXISTS ${SAMPLE}/GameTag.txt)
  file(COPY ${SAMPLE}/GameTag.txt DESTINATION ${OUT}/project)
endif()
file(COPY ${OUT}/content/StreamingAssets DESTINATION ${OUT}/project/HostClient/Assets)
