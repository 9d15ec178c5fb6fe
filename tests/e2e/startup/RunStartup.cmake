# Runs scripts/run-game twice on one working folder (fresh install, then installed state) with
# the tools of this build tree; fails on the first run that does not report success, and on any
# "[error]" or "[warning]" line of gamehost's output that the list below does not explain.
file(REMOVE_RECURSE ${WORK})

# Lines a normal run prints on purpose (regular expressions over the whole line).
set(allowed
    # The start and end of the scripts' appInit and each scripted scene change are logged as
    # warnings so that they stand out in the log; the begin banner starts with a line break,
    # which leaves a "[warning]" line of its own.
    "^\\[warning\\] $"
    "^\\[warning\\] =+ app init (begin|end) =+$"
    "^\\[warning\\] =+Trun2NextScene:[A-Za-z]+=+$"
    # The host restarts itself after the upgrade package is unpacked.
    "^\\[warning\\] =+RestartApp=+$"
    # The network's send and receive threads log their end when the application quits.
    "^\\[warning\\] 停止发送线程$"
    "^\\[warning\\] 停止接收线程$"
    # The log monitor client announces each connection as a warning; the version answer names
    # the monitor again, and the client it replaces ends its send and receive threads with a
    # warning and an error line.
    "^\\[warning\\] 日志监控连接成功:127\\.0\\.0\\.1:[0-9]+$"
    "^\\[warning\\] 停止发送日志$"
    "^\\[error\\] 日志接收线程退出$"
    # An installed client first tries the monitor it stored in the previous run (gone with that
    # run) until the version answer names this run's monitor.
    "^\\[warning\\] 日志监控连接失败：127\\.0\\.0\\.1:[0-9]+$"
    # A fresh install has no download record yet: the file read of it fails (and the resource
    # manager then notes that there is none) before the first download writes it.
    "^\\[error\\] Couldn't open file .*/writable/downloadRes\\.dat$")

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
  # CMake lists split at ";": protect the ones inside lines first.
  string(REPLACE ";" "<semicolon>" lines "${out}")
  string(REPLACE "\n" ";" lines "${lines}")
  set(unexplained "")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^\\[(error|warning)\\]")
      continue()
    endif()
    set(known FALSE)
    foreach(pattern IN LISTS allowed)
      if(line MATCHES "${pattern}")
        set(known TRUE)
        break()
      endif()
    endforeach()
    if(NOT known)
      string(APPEND unexplained "  ${line}\n")
    endif()
  endforeach()
  if(unexplained)
    message(FATAL_ERROR "run-game (${run}) printed unexplained lines:\n${unexplained}")
  endif()
  message(STATUS "run-game (${run}) succeeded")
endforeach()
