# Installation of the desktop game and its Debian package.
#
#   cmake --install build --prefix ~/.local       # or /usr/local (the default)
#   (cd build && cpack -G DEB)                     # series-reasoning_<version>_<arch>.deb
#
# Layout under the prefix:
#   bin/series_reasoning
#   share/series-reasoning/{assets/..., RESEARCH_BASIS.md}
#   share/applications/series-reasoning.desktop
#   share/icons/hicolor/<N>x<N>/apps/series-reasoning.png, .../scalable/apps/series-reasoning.svg
#   share/doc/series-reasoning/{README.md, docs/*.md, font licences}
#
# The program knows it is an installed copy when <its directory>/../share/series-reasoning/assets
# exists, and then reads its resources from there and keeps session files in the per-user data
# folder, never in the installation directory.

if(MIREL_WEB)
  return()  # the browser build is served, not installed
endif()
if(WIN32)
  return()  # the Windows package layout is in cmake/Windows.cmake
endif()

include(GNUInstallDirs)

set(MIREL_PACKAGE_NAME series-reasoning)
set(MIREL_PACKAGING_DIR ${CMAKE_CURRENT_SOURCE_DIR}/packaging)
set(MIREL_INSTALL_DATA_DIR ${CMAKE_INSTALL_DATADIR}/${MIREL_PACKAGE_NAME})
set(MIREL_INSTALL_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/${MIREL_PACKAGE_NAME})

# The executable looks for its data one level above its own directory, at the
# path compiled in as MIREL_INSTALL_DATA_SUBDIR; other directory choices would
# leave an installed copy without its fonts.
get_target_property(_mirel_definitions mirel_core INTERFACE_COMPILE_DEFINITIONS)
string(REGEX MATCH "MIREL_INSTALL_DATA_SUBDIR=\"([^\"]*)\"" _mirel_match "${_mirel_definitions}")
set(_mirel_expected_data_dir "${CMAKE_MATCH_1}")
if(NOT CMAKE_INSTALL_BINDIR STREQUAL "bin" OR NOT MIREL_INSTALL_DATA_DIR STREQUAL _mirel_expected_data_dir)
  message(WARNING "An installed copy finds its resources only with CMAKE_INSTALL_BINDIR=bin and "
                  "its data in ${_mirel_expected_data_dir}; this configuration installs "
                  "${CMAKE_INSTALL_BINDIR} and ${MIREL_INSTALL_DATA_DIR}.")
endif()

install(TARGETS series_reasoning RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Resources. assets/icons holds pictures only when content names them and may
# be empty (an empty folder is not kept in version control), so it is created
# from an empty directory of the build tree rather than copied.
install(DIRECTORY ${GAME_DIR}/assets DESTINATION ${MIREL_INSTALL_DATA_DIR}
        PATTERN ".*" EXCLUDE)
set(_mirel_empty_dir ${CMAKE_CURRENT_BINARY_DIR}/install-empty-dir)
file(MAKE_DIRECTORY ${_mirel_empty_dir})
install(DIRECTORY ${_mirel_empty_dir}/ DESTINATION ${MIREL_INSTALL_DATA_DIR}/assets/icons)
# The guide tells players the research notes come with the game.
install(FILES ${GAME_DIR}/RESEARCH_BASIS.md DESTINATION ${MIREL_INSTALL_DATA_DIR})

# Desktop integration: menu entry and icons.
install(FILES ${MIREL_PACKAGING_DIR}/${MIREL_PACKAGE_NAME}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
file(GLOB _mirel_icon_size_dirs LIST_DIRECTORIES true ${MIREL_PACKAGING_DIR}/icons/*x*)
foreach(_mirel_size_dir ${_mirel_icon_size_dirs})
  get_filename_component(_mirel_size ${_mirel_size_dir} NAME)
  install(FILES ${_mirel_size_dir}/${MIREL_PACKAGE_NAME}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${_mirel_size}/apps)
endforeach()
install(FILES ${MIREL_PACKAGING_DIR}/icons/${MIREL_PACKAGE_NAME}.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# Documentation: the README, the docs/ folder it links to (kept beside it,
# so that its links work) and the licences of the shipped fonts.
file(GLOB _mirel_font_licences ${GAME_DIR}/assets/fonts/LICENSE-*)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/README.md ${_mirel_font_licences}
        DESTINATION ${MIREL_INSTALL_DOC_DIR})
install(DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/docs DESTINATION ${MIREL_INSTALL_DOC_DIR}
        FILES_MATCHING PATTERN "*.md")

# ---------------------------------------------------------------------------
# Debian package (cpack -G DEB)

set(CPACK_PACKAGE_NAME ${MIREL_PACKAGE_NAME})
set(CPACK_PACKAGE_VENDOR "모라벨 developers")
set(CPACK_PACKAGE_CONTACT "모라벨 developers <noreply@localhost>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "모라벨: series-reasoning training game for older adults")
# (No semicolons in this text: CPack would read them as list separators.)
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "A cognitive-training game in Korean. Each trial shows four items that follow "
    "a rule (whole numbers counting up or down, weekdays, seasons, months), and the "
    "player picks what comes next from large buttons. Twenty levels of five "
    "trials, with no time limit and no sound. Every game played is recorded in a "
    "CSV file in the per-user data folder.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY ${MIREL_PACKAGE_NAME})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES TRUE)
if(NOT CPACK_GENERATOR)
  set(CPACK_GENERATOR DEB)
endif()

set(CPACK_DEBIAN_PACKAGE_NAME ${MIREL_PACKAGE_NAME})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
find_program(MIREL_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(MIREL_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libsdl2-2.0-0, libsdl2-ttf-2.0-0, libsdl2-image-2.0-0, libfontconfig1")
endif()

# A source package, should anyone make one, leaves out build trees and version control.
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build[^/]*/" "/session_logs/" "__pycache__")

include(CPack)
