# SDL2, SDL2_ttf, SDL2_image (and fontconfig on Linux) as one interface
# target; the browser build needs SDL2 only.
add_library(mirel_deps INTERFACE)

if(EMSCRIPTEN)
  # The browser build points CMAKE_PREFIX_PATH at libraries built for WebAssembly.
  find_package(SDL2 REQUIRED CONFIG)
  # Emscripten ships a stub SDL2 package that downloads SDL at link time;
  # only the prefix built by scripts/web_deps.sh will do here.
  get_target_property(_mirel_sdl2_type SDL2::SDL2-static TYPE)
  if(NOT _mirel_sdl2_type STREQUAL "STATIC_LIBRARY")
    message(FATAL_ERROR "SDL2 found in ${SDL2_DIR} is emscripten's download-only port, not the prefix built by scripts/web_deps.sh; configure with -DCMAKE_PREFIX_PATH=<prefix> -DCMAKE_FIND_ROOT_PATH=<prefix>")
  endif()
  # SDL2 alone: the canvas draws no text and no picture in the browser, so
  # the browser build compiles no font or picture code (CMakeLists.txt) and
  # needs neither SDL2_ttf, FreeType nor SDL2_image.
  target_link_libraries(mirel_deps INTERFACE SDL2::SDL2-static)
  # The header-only image resizer comes from the build machine (Debian's
  # libstb-dev); its folder holds nothing but the stb headers, so it is safe
  # to put on a WebAssembly include path.
  find_path(STB_INCLUDE_DIR stb_image_resize.h PATHS /usr/include /usr/local/include
            PATH_SUFFIXES stb NO_CMAKE_FIND_ROOT_PATH)
  if(NOT STB_INCLUDE_DIR)
    message(FATAL_ERROR "stb_image_resize.h not found (Debian package libstb-dev)")
  endif()
  target_include_directories(mirel_deps INTERFACE ${STB_INCLUDE_DIR})
elseif(WIN32)
  # The Windows build points CMAKE_PREFIX_PATH at the DLLs that
  # scripts/windows_deps.sh cross-built (SDL2.dll, SDL2_ttf.dll, SDL2_image.dll).
  find_package(SDL2 REQUIRED CONFIG)
  find_package(SDL2_ttf REQUIRED CONFIG)
  find_package(SDL2_image REQUIRED CONFIG)
  target_link_libraries(mirel_deps INTERFACE SDL2::SDL2 SDL2_ttf::SDL2_ttf SDL2_image::SDL2_image)
  # The header-only image resizer comes from the build machine, as for the
  # browser build.
  find_path(STB_INCLUDE_DIR stb_image_resize.h PATHS /usr/include /usr/local/include
            PATH_SUFFIXES stb NO_CMAKE_FIND_ROOT_PATH)
  if(NOT STB_INCLUDE_DIR)
    message(FATAL_ERROR "stb_image_resize.h not found (Debian package libstb-dev)")
  endif()
  target_include_directories(mirel_deps INTERFACE ${STB_INCLUDE_DIR})
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2 SDL2_ttf SDL2_image)
  target_link_libraries(mirel_deps INTERFACE PkgConfig::SDL2)
  if(MIREL_PLATFORM STREQUAL "linux")
    pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
    target_link_libraries(mirel_deps INTERFACE PkgConfig::FONTCONFIG)
  endif()
  find_path(STB_INCLUDE_DIR stb_image_resize.h PATH_SUFFIXES stb)
  if(STB_INCLUDE_DIR)
    target_include_directories(mirel_deps INTERFACE ${STB_INCLUDE_DIR})
  endif()
endif()
