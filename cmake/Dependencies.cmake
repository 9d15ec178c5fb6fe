# Third-party libraries, all from Debian packages (scripts/install-deps).
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(fmt REQUIRED)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
find_package(ZLIB REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(CURL REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(tomlplusplus REQUIRED)
pkg_check_modules(LUA REQUIRED IMPORTED_TARGET lua5.3)
pkg_check_modules(ISAL REQUIRED IMPORTED_TARGET libisal)
pkg_check_modules(STB REQUIRED IMPORTED_TARGET stb)
pkg_check_modules(VORBISFILE REQUIRED IMPORTED_TARGET vorbisfile)
pkg_check_modules(MPG123 REQUIRED IMPORTED_TARGET libmpg123)
pkg_check_modules(SDL2_MIXER REQUIRED IMPORTED_TARGET SDL2_mixer)
# The renderer and the window: SDL2's geometry drawing, glyphs through SDL2_ttf.
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(SDL2_TTF REQUIRED IMPORTED_TARGET SDL2_ttf)

# QR codes of the widgets.
pkg_check_modules(QRENCODE REQUIRED IMPORTED_TARGET libqrencode)

# cpp-httplib ships a header and a shared library without a CMake package.
find_path(HTTPLIB_INCLUDE_DIR httplib.h REQUIRED)
find_library(HTTPLIB_LIBRARY cpp-httplib REQUIRED)
add_library(httplib::httplib INTERFACE IMPORTED)
target_include_directories(httplib::httplib INTERFACE ${HTTPLIB_INCLUDE_DIR})
target_link_libraries(httplib::httplib INTERFACE ${HTTPLIB_LIBRARY} OpenSSL::SSL OpenSSL::Crypto
                      Threads::Threads)
target_compile_definitions(httplib::httplib INTERFACE CPPHTTPLIB_OPENSSL_SUPPORT)

if(GAMEHOST_TESTS)
  find_package(GTest REQUIRED)
endif()
if(GAMEHOST_BENCH)
  find_package(benchmark REQUIRED)
endif()

# The Android bridge speaks JNI. With a JDK present it is built and tested against a desktop JVM;
# GAMEHOST_PLATFORM=android makes the platform facade use it instead of the desktop answers.
find_package(Java COMPONENTS Development)
find_package(JNI COMPONENTS JVM)
include(CMakeDependentOption)
cmake_dependent_option(GAMEHOST_ANDROID_BRIDGE "Build the JNI platform bridge (needs a JDK)" ON
                       "JNI_FOUND;Java_JAVAC_EXECUTABLE" OFF)
set(GAMEHOST_PLATFORM "desktop" CACHE STRING "Platform implementation of the host: desktop or android")
set_property(CACHE GAMEHOST_PLATFORM PROPERTY STRINGS desktop android)
if(GAMEHOST_PLATFORM STREQUAL "android" AND NOT GAMEHOST_ANDROID_BRIDGE)
  message(FATAL_ERROR "GAMEHOST_PLATFORM=android needs the JNI bridge (GAMEHOST_ANDROID_BRIDGE, a JDK)")
endif()
if(NOT GAMEHOST_PLATFORM MATCHES "^(desktop|android)$")
  message(FATAL_ERROR "GAMEHOST_PLATFORM must be desktop or android, not ${GAMEHOST_PLATFORM}")
endif()
