# Project-wide compile settings and the helpers that turn a folder into a library, a test
# executable, a set of script tests or a benchmark with the same warnings and sanitizer flags.

set(GAMEHOST_WARNINGS -Wall -Wextra -Wno-unused-parameter)
set(GAMEHOST_SANITIZER_FLAGS "")
if(GAMEHOST_ASAN AND GAMEHOST_TSAN)
  message(FATAL_ERROR "GAMEHOST_ASAN and GAMEHOST_TSAN cannot be combined")
endif()
if(GAMEHOST_ASAN)
  set(GAMEHOST_SANITIZER_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer
                               -fno-sanitize-recover=undefined)
elseif(GAMEHOST_TSAN)
  set(GAMEHOST_SANITIZER_FLAGS -fsanitize=thread -fno-omit-frame-pointer)
endif()
if(GAMEHOST_SANITIZER_FLAGS)
  add_compile_options(${GAMEHOST_SANITIZER_FLAGS})
  add_link_options(${GAMEHOST_SANITIZER_FLAGS})
endif()

set(GAMEHOST_SOURCE_ROOT ${PROJECT_SOURCE_DIR}/src)

# gh_library(NAME [FOLDERS ...] [DEPS ...]): a static library from every .cpp in the current
# folder and in each of the named subfolders (a library whose files are grouped by role).
function(gh_library name)
  cmake_parse_arguments(ARG "" "" "FOLDERS;DEPS;PRIVATE_DEPS" ${ARGN})
  set(patterns ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  foreach(folder IN LISTS ARG_FOLDERS)
    list(APPEND patterns ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp
         ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.c)
  endforeach()
  file(GLOB sources CONFIGURE_DEPENDS ${patterns})
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${GAMEHOST_SOURCE_ROOT})
    target_compile_options(${name} PRIVATE ${GAMEHOST_WARNINGS})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${GAMEHOST_SOURCE_ROOT})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# gh_test(NAME [DEPS ...]): one GoogleTest executable from every .cpp in the current folder,
# its cases registered with CTest as "<suite>.<case>".
function(gh_test name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${name} ${sources})
  target_compile_options(${name} PRIVATE ${GAMEHOST_WARNINGS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} test_support GTest::gtest GTest::gmock
                                        GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
                       PROPERTIES ENVIRONMENT "GAMEHOST_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()

# gh_bench(NAME SOURCE [DEPS ...]): one Google Benchmark executable.
function(gh_bench name source)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  add_executable(${name} ${source} ${PROJECT_SOURCE_DIR}/bench/BenchSupport.cpp)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/bench)
  target_compile_options(${name} PRIVATE ${GAMEHOST_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
endfunction()

# Adds every direct subfolder of the current folder that has a CMakeLists.txt.
function(gh_add_subfolders)
  file(GLOB children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child}
       AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# gh_jvm_test(NAME DEPS ...): a test executable that runs a desktop JVM over the Java classes of
# the current folder's java/ subfolder, compiled with javac into the build folder; their class
# path reaches the test as GAMEHOST_TEST_CLASSPATH.
function(gh_jvm_test name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  set(classes ${CMAKE_CURRENT_BINARY_DIR}/classes)
  file(GLOB_RECURSE java_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/java/*.java)
  add_custom_command(
    OUTPUT ${classes}/.stamp
    COMMAND ${Java_JAVAC_EXECUTABLE} -encoding UTF-8 -d ${classes} ${java_sources}
    COMMAND ${CMAKE_COMMAND} -E touch ${classes}/.stamp
    DEPENDS ${java_sources}
    COMMENT "javac: Java classes of ${name}")
  add_custom_target(${name}_classes DEPENDS ${classes}/.stamp)
  gh_test(${name} DEPS ${ARG_DEPS})
  add_dependencies(${name} ${name}_classes)
  target_compile_definitions(${name} PRIVATE GAMEHOST_TEST_CLASSPATH="${classes}")
endfunction()

# gh_script_tests(ROOT): registers every *.lua below ROOT as one CTest test run through the
# hostscript target (tools/hostscript), named "LuaScript.<path below ROOT, without .lua, with /
# as .>" (so a file tests/host/script/GameServices.lua becomes LuaScript.host.script.GameServices).
# Each test runs in its own folder under the build tree, with the checkout's root in
# GAMEHOST_SOURCE_DIR.
function(gh_script_tests root)
  file(GLOB_RECURSE scripts CONFIGURE_DEPENDS ${root}/*.lua)
  list(SORT scripts)
  foreach(script ${scripts})
    file(RELATIVE_PATH relative ${root} ${script})
    string(REGEX REPLACE "\\.lua$" "" stem ${relative})
    string(REPLACE "/" "." stem ${stem})
    set(workdir ${CMAKE_CURRENT_BINARY_DIR}/lua/${stem})
    file(MAKE_DIRECTORY ${workdir})
    add_test(NAME LuaScript.${stem} COMMAND $<TARGET_FILE:hostscript> ${script}
             WORKING_DIRECTORY ${workdir})
    set_tests_properties(LuaScript.${stem} PROPERTIES
                         ENVIRONMENT "GAMEHOST_SOURCE_DIR=${PROJECT_SOURCE_DIR}" TIMEOUT 120)
  endforeach()
endfunction()

# gh_sample_script_tests(SAMPLES_ROOT): the script tests kept beside each sample
# (samples/<name>/tests/*.lua), named "LuaScript.samples.<name>.<file>", run through
# `hostscript --project`. A sample with a content description (content.toml) is built first, as
# scripts/run-game builds it, by the fixture test "SampleContent.<name>" (hostpack into the build
# tree, then its StreamingAssets and GameTag.txt assembled into a project folder); any other
# sample runs as the loose project it is.
function(gh_sample_script_tests root)
  file(GLOB samples LIST_DIRECTORIES true ${root}/*)
  list(SORT samples)
  foreach(sample ${samples})
    if(NOT IS_DIRECTORY ${sample}/tests)
      continue()
    endif()
    get_filename_component(name ${sample} NAME)
    file(GLOB scripts CONFIGURE_DEPENDS ${sample}/tests/*.lua)
    list(SORT scripts)
    set(project ${sample})
    set(fixture "")
    if(EXISTS ${sample}/content.toml)
      set(out ${CMAKE_CURRENT_BINARY_DIR}/samples/${name})
      set(project ${out}/project)
      set(fixture SampleContent.${name})
      add_test(NAME SampleContent.${name}
               COMMAND ${CMAKE_COMMAND} -DHOSTPACK=$<TARGET_FILE:hostpack> -DSAMPLE=${sample}
                       -DOUT=${out} -P ${PROJECT_SOURCE_DIR}/tools/hostscript/BuildSample.cmake)
      set_tests_properties(SampleContent.${name} PROPERTIES FIXTURES_SETUP ${fixture} TIMEOUT 300)
    endif()
    foreach(script ${scripts})
      get_filename_component(stem ${script} NAME_WE)
      set(workdir ${CMAKE_CURRENT_BINARY_DIR}/lua/samples.${name}.${stem})
      file(MAKE_DIRECTORY ${workdir})
      add_test(NAME LuaScript.samples.${name}.${stem}
               COMMAND $<TARGET_FILE:hostscript> --project ${project} ${script}
               WORKING_DIRECTORY ${workdir})
      set_tests_properties(LuaScript.samples.${name}.${stem} PROPERTIES
                           ENVIRONMENT "GAMEHOST_SOURCE_DIR=${PROJECT_SOURCE_DIR}" TIMEOUT 120)
      if(fixture)
        set_tests_properties(LuaScript.samples.${name}.${stem} PROPERTIES
                             FIXTURES_REQUIRED ${fixture})
      endif()
    endforeach()
  endforeach()
endfunction()
