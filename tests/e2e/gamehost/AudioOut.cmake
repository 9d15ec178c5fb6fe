# Runs gamehost on the sample with --audio-out on SDL's dummy driver for 90 frames; fails unless
# a 16-bit PCM WAV file of the device's rate and channels (44100 Hz stereo on the dummy driver)
# with about the run's length of samples was written.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(ENV{SDL_AUDIODRIVER} dummy)
execute_process(
  COMMAND ${GAMEHOST} --project ${PROJECT} --writable ${WORK}/writable --prefs ${WORK}/prefs.db
          --headless --max-frames 90 --audio-out ${WORK}/mix.wav
  WORKING_DIRECTORY ${WORK}
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gamehost exited with ${status}\n${out}${err}")
endif()
if(NOT EXISTS ${WORK}/mix.wav)
  message(FATAL_ERROR "no WAV file was written\n${out}${err}")
endif()
file(READ ${WORK}/mix.wav header LIMIT 44 HEX)
# "RIFF" size "WAVE" "fmt " 16 PCM=1 channels=2 rate=44100 byte rate block=4 bits=16 "data"
string(SUBSTRING "${header}" 0 8 riff)
string(SUBSTRING "${header}" 16 64 format)
if(NOT riff STREQUAL "52494646" OR
   NOT format STREQUAL "57415645666d7420100000000100020044ac000010b102000400100064617461")
  message(FATAL_ERROR "not a 16-bit stereo 44100 Hz PCM WAV header: ${header}")
endif()
file(SIZE ${WORK}/mix.wav size)
# 90 frames at 60 per second: 1.5 s, 264600 bytes of samples; allow for start-up and the buffer.
if(size LESS 150000 OR size GREATER 600000)
  message(FATAL_ERROR "the recording holds ${size} bytes, not about 1.5 s of sound")
endif()
