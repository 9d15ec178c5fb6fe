# The installed tree and its Debian package.
#
#   PREFIX/bin/{gamehost,hostdev,hostpack,hostscript}
#   PREFIX/share/gamehost/scenes/        the host's own scenes (gamehost finds them as
#                                        BIN/../share/gamehost/scenes, so the tree can move)
#   PREFIX/share/gamehost/settings.toml  the development settings (the built-in defaults)
#   PREFIX/share/gamehost/samples/       the sample projects
#
# `cmake --install BUILD --prefix DIR` installs it; scripts/package builds the .deb with CPack.
include(GNUInstallDirs)

# Installing (and CPack) takes the programs as they are built rather than building the whole
# tree (tests, benchmarks) first; scripts/package builds the four programs before packaging.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

# Libraries linked from folders outside the system's (the JDK's libjvm when the JNI bridge is
# built) stay found from the installed programs.
set_target_properties(gamehost hostdev hostpack hostscript PROPERTIES
                      INSTALL_RPATH_USE_LINK_PATH TRUE)
install(TARGETS gamehost hostdev hostpack hostscript RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/scenes/
        DESTINATION ${CMAKE_INSTALL_DATADIR}/gamehost/scenes)
install(FILES ${PROJECT_SOURCE_DIR}/config/settings.toml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/gamehost)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/samples/ DESTINATION ${CMAKE_INSTALL_DATADIR}/gamehost/samples)

set(CPACK_PACKAGE_NAME gamehost)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "gamehost")
set(CPACK_PACKAGE_CONTACT "gamehost developers <gamehost@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Desktop host for Lua-scripted casual games, with its content build and local servers")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
# The shared libraries the programs link decide the package's dependencies.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
