# Toolchain file: 64-bit Windows programs built on Debian with MinGW-w64
# (packages g++-mingw-w64-x86-64-posix and gcc-mingw-w64-x86-64-posix).
# The POSIX-threads variant of the compilers is used because C++20's
# std::thread and std::mutex need it; the program then ships
# libwinpthread-1.dll.
#
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#         -DCMAKE_PREFIX_PATH=<libraries> -DCMAKE_FIND_ROOT_PATH=<libraries>
#
# Libraries are looked up only in the MinGW sysroot and in the folders given
# with CMAKE_FIND_ROOT_PATH, never among the build machine's own.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MIREL_MINGW_TRIPLE x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${MIREL_MINGW_TRIPLE}-gcc-posix REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${MIREL_MINGW_TRIPLE}-g++-posix REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${MIREL_MINGW_TRIPLE}-windres REQUIRED)
find_program(CMAKE_AR NAMES ${MIREL_MINGW_TRIPLE}-gcc-ar-posix ${MIREL_MINGW_TRIPLE}-ar)
find_program(CMAKE_RANLIB NAMES ${MIREL_MINGW_TRIPLE}-gcc-ranlib-posix ${MIREL_MINGW_TRIPLE}-ranlib)
find_program(CMAKE_OBJDUMP NAMES ${MIREL_MINGW_TRIPLE}-objdump)
find_program(CMAKE_STRIP NAMES ${MIREL_MINGW_TRIPLE}-strip)

# Search order: the given library folders, then the sysroot.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${MIREL_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Where the runtime DLLs the compiler links against live (libstdc++-6.dll,
# libgcc_s_seh-1.dll, libwinpthread-1.dll), for copying them beside programs.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++-6.dll
                OUTPUT_VARIABLE _mirel_libstdcxx OUTPUT_STRIP_TRAILING_WHITESPACE)
get_filename_component(_mirel_gcc_dll_dir "${_mirel_libstdcxx}" DIRECTORY)
set(MIREL_MINGW_RUNTIME_DIRS "${_mirel_gcc_dll_dir}" /usr/${MIREL_MINGW_TRIPLE}/lib)
