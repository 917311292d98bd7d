# Every C and C++ compile of this build goes through ccache when it is
# installed (scripts/deps.sh installs it): the desktop, sanitizer, Windows and
# browser builds alike. The cache is one per machine, beside the cross-built
# libraries (scripts/deps_cache.sh):
#   ${MIREL_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/series-reasoning}/ccache
#
# A second clone hits the first one's objects:
# - CCACHE_BASEDIR is this source tree, so the absolute paths CMake writes
#   (sources, include folders, the forced include of the tests) are hashed
#   as paths relative to the build folder, the same in every clone;
# - the debug information of a Debug build names the source tree "."
#   (-fdebug-prefix-map), so the folder a compile ran in need not be hashed
#   (CCACHE_NOHASHDIR) and no object carries another clone's path;
# - absolute paths compiled in as strings are kept out of all but a few
#   sources (MIREL_SOURCE_* in platform_utils_desktop.cpp,
#   tests/support/test_paths.*).
#
# -DMIREL_CCACHE=OFF compiles without it.
option(MIREL_CCACHE "Compile through ccache when it is installed" ON)
if(NOT MIREL_CCACHE)
  return()
endif()
# Programs of the build machine, also when a toolchain file limits the search
# to the target's folders.
find_program(MIREL_CCACHE_PROGRAM ccache NO_CMAKE_FIND_ROOT_PATH)
find_program(MIREL_ENV_PROGRAM env NO_CMAKE_FIND_ROOT_PATH)
if(NOT MIREL_CCACHE_PROGRAM OR NOT MIREL_ENV_PROGRAM)
  return()
endif()

if(DEFINED ENV{MIREL_DEPS_CACHE} AND NOT "$ENV{MIREL_DEPS_CACHE}" STREQUAL "")
  set(_mirel_cache_root "$ENV{MIREL_DEPS_CACHE}")
elseif(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
  set(_mirel_cache_root "$ENV{XDG_CACHE_HOME}/series-reasoning")
else()
  set(_mirel_cache_root "$ENV{HOME}/.cache/series-reasoning")
endif()
set(MIREL_CCACHE_DIR "${_mirel_cache_root}/ccache" CACHE PATH "ccache's folder for this project's builds")

set(_mirel_launcher ${MIREL_ENV_PROGRAM}
  "CCACHE_DIR=${MIREL_CCACHE_DIR}"
  "CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}"
  CCACHE_NOHASHDIR=1
  ${MIREL_CCACHE_PROGRAM})
set(CMAKE_C_COMPILER_LAUNCHER ${_mirel_launcher})
set(CMAKE_CXX_COMPILER_LAUNCHER ${_mirel_launcher})
add_compile_options(-fdebug-prefix-map=${CMAKE_SOURCE_DIR}=.)
