# The Windows build (64-bit, MinGW-w64; see cmake/mingw-w64-x86_64.cmake and
# scripts/windows.sh).
#
# - Every Windows call of the game is the wide one (mirel/os_text.h); with
#   UNICODE defined, a generic name such as CreateFile means the wide call too.
# - series_reasoning.exe is a GUI program, so no console window opens when a
#   player double-clicks it; it carries the game's icon and version details.
# - After linking, the DLLs a program needs are copied beside it from the
#   cross-built libraries and the compiler's runtime, as the package ships
#   them, so a program that runs here finds nothing that a player would lack.
# - `cmake --install` lays out the package (the zip's and the installer's
#   contents):
#     series_reasoning.exe, its DLLs, assets/ (fonts, icons),
#     RESEARCH_BASIS.html, README.txt (Korean), licenses/<component>/...
#   The program finds its resources beside itself and keeps the player's
#   records in %APPDATA%\mirel\series_reasoning.

set(MIREL_PACKAGE_NAME series-reasoning)
set(MIREL_WINDOWS_DIR ${CMAKE_CURRENT_SOURCE_DIR}/packaging/windows)
set(MIREL_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)

target_compile_definitions(mirel_core PUBLIC UNICODE _UNICODE SDL_MAIN_HANDLED)
target_link_libraries(mirel_core PUBLIC shell32 ole32)
target_link_options(series_reasoning PRIVATE -mwindows)

# ---------------------------------------------------------------------------
# Icon and version resource

find_program(MIREL_CONVERT convert)
if(NOT MIREL_CONVERT)
  message(FATAL_ERROR "ImageMagick's convert is needed for the Windows icon (Debian package imagemagick)")
endif()
# An icon holds sizes up to 256 x 256; the larger drawings are for Linux.
set(_mirel_icon_pngs)
foreach(_mirel_size 16 24 32 48 64 128 256)
  list(APPEND _mirel_icon_pngs ${CMAKE_CURRENT_SOURCE_DIR}/packaging/icons/${_mirel_size}x${_mirel_size}/${MIREL_PACKAGE_NAME}.png)
endforeach()
set(MIREL_ICON_FILE ${MIREL_GENERATED_DIR}/${MIREL_PACKAGE_NAME}.ico)
add_custom_command(
  OUTPUT ${MIREL_ICON_FILE}
  COMMAND ${MIREL_CONVERT} ${_mirel_icon_pngs} ${MIREL_ICON_FILE}
  DEPENDS ${_mirel_icon_pngs}
  COMMENT "Making the Windows icon")
add_custom_target(windows_icon DEPENDS ${MIREL_ICON_FILE})

set(MIREL_RC_FILE ${MIREL_GENERATED_DIR}/series_reasoning.rc)
configure_file(${MIREL_WINDOWS_DIR}/series_reasoning.rc.in ${MIREL_RC_FILE} @ONLY)
target_sources(series_reasoning PRIVATE ${MIREL_RC_FILE})
set_source_files_properties(${MIREL_RC_FILE} PROPERTIES OBJECT_DEPENDS ${MIREL_ICON_FILE})
add_dependencies(series_reasoning windows_icon)

# ---------------------------------------------------------------------------
# DLLs beside each program

# Where the DLLs come from: the cross-built libraries (found through their
# imported targets) and the compiler's runtime (libstdc++-6.dll,
# libgcc_s_seh-1.dll, libwinpthread-1.dll; from the toolchain file).
set(_mirel_dll_dirs
  $<TARGET_FILE_DIR:SDL2::SDL2> $<TARGET_FILE_DIR:SDL2_ttf::SDL2_ttf> $<TARGET_FILE_DIR:SDL2_image::SDL2_image>
  ${MIREL_MINGW_RUNTIME_DIRS})
list(JOIN _mirel_dll_dirs "|" MIREL_DLL_SEARCH_DIRS)

set(MIREL_CMAKE_DIR ${CMAKE_CURRENT_LIST_DIR})
function(mirel_copy_runtime_dlls target)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP} -DPROGRAM=$<TARGET_FILE:${target}>
            -DDESTINATION=$<TARGET_FILE_DIR:${target}> "-DSEARCH_DIRS=${MIREL_DLL_SEARCH_DIRS}"
            -P ${MIREL_CMAKE_DIR}/RuntimeDlls.cmake
    VERBATIM)
endfunction()
mirel_copy_runtime_dlls(series_reasoning)

# ---------------------------------------------------------------------------
# The research notes as a web page

find_program(MIREL_CMARK cmark)
if(NOT MIREL_CMARK)
  message(FATAL_ERROR "cmark is needed for RESEARCH_BASIS.html (Debian package cmark)")
endif()
set(MIREL_RESEARCH_HTML ${MIREL_GENERATED_DIR}/RESEARCH_BASIS.html)
add_custom_command(
  OUTPUT ${MIREL_RESEARCH_HTML}
  COMMAND ${CMAKE_COMMAND} -DCMARK=${MIREL_CMARK} -DINPUT=${GAME_DIR}/RESEARCH_BASIS.md
          -DOUTPUT=${MIREL_RESEARCH_HTML} -P ${CMAKE_CURRENT_LIST_DIR}/MarkdownPage.cmake
  DEPENDS ${GAME_DIR}/RESEARCH_BASIS.md ${CMAKE_CURRENT_LIST_DIR}/MarkdownPage.cmake
  COMMENT "Writing RESEARCH_BASIS.html")
add_custom_target(windows_research_page ALL DEPENDS ${MIREL_RESEARCH_HTML})

# The Korean read-me, with Windows line ends (it starts with a UTF-8 byte
# order mark, so Notepad reads it as UTF-8 on every Windows version).
set(MIREL_README_TXT ${MIREL_GENERATED_DIR}/README.txt)
set(MIREL_VERSION ${PROJECT_VERSION})
configure_file(${MIREL_WINDOWS_DIR}/README.txt ${MIREL_README_TXT} @ONLY NEWLINE_STYLE CRLF)

# ---------------------------------------------------------------------------
# Package layout (cmake --install build-win --prefix <folder>)

install(TARGETS series_reasoning RUNTIME DESTINATION .)
install(CODE "execute_process(
  COMMAND \"${CMAKE_COMMAND}\" -DOBJDUMP=${CMAKE_OBJDUMP}
          \"-DPROGRAM=\${CMAKE_INSTALL_PREFIX}/$<TARGET_FILE_NAME:series_reasoning>\"
          \"-DDESTINATION=\${CMAKE_INSTALL_PREFIX}\" \"-DSEARCH_DIRS=${MIREL_DLL_SEARCH_DIRS}\"
          -P \"${CMAKE_CURRENT_LIST_DIR}/RuntimeDlls.cmake\"
  COMMAND_ERROR_IS_FATAL ANY)")

# Resources; assets/icons may be empty (see cmake/Install.cmake).
install(DIRECTORY ${GAME_DIR}/assets DESTINATION . PATTERN ".*" EXCLUDE)
set(_mirel_empty_dir ${CMAKE_CURRENT_BINARY_DIR}/install-empty-dir)
file(MAKE_DIRECTORY ${_mirel_empty_dir})
install(DIRECTORY ${_mirel_empty_dir}/ DESTINATION assets/icons)
install(FILES ${MIREL_RESEARCH_HTML} ${MIREL_README_TXT} DESTINATION .)

# Licences of everything shipped: the fonts, the libraries in the DLLs (each
# with Debian's copyright file of its source package), the resizer compiled
# into the program, and the compiler's runtime (libstdc++, libgcc and the
# MinGW-w64 runtime with winpthreads).
file(GLOB _mirel_font_licences ${GAME_DIR}/assets/fonts/LICENSE-*)
install(FILES ${_mirel_font_licences} DESTINATION licenses/fonts)
install(FILES ${MIREL_WINDOWS_DIR}/LICENSES.txt DESTINATION licenses)
install(DIRECTORY $<TARGET_FILE_DIR:SDL2::SDL2>/../share/licenses/ DESTINATION licenses
        PATTERN googletest EXCLUDE)  # the tests' library is not shipped
install(FILES /usr/share/doc/libstb0/copyright DESTINATION licenses/stb RENAME debian-copyright.txt)
install(FILES /usr/share/doc/gcc-mingw-w64-base/copyright
        DESTINATION licenses/gcc-runtime RENAME debian-copyright.txt)
install(FILES /usr/share/common-licenses/GPL-3 DESTINATION licenses/gcc-runtime RENAME GPL-3.txt)
install(FILES /usr/share/doc/mingw-w64-common/copyright
        DESTINATION licenses/mingw-w64-runtime RENAME debian-copyright.txt)
