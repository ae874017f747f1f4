# Cross-compiles for 64-bit Windows with clang, on the MinGW-w64 headers, C
# runtime and libstdc++ of Debian's cross compiler (posix-thread flavour), and
# linked by lld. Clang gives MinGW targets the system's own thread-local
# storage, a segment-relative load like Linux's, where MinGW's GCC calls a
# library function on every access to a thread-local variable; the parallel
# search reaches its per-thread state that way at every node.
#
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET ${MINGW_PREFIX})
set(CMAKE_CXX_COMPILER_TARGET ${MINGW_PREFIX})
set(CMAKE_RC_COMPILER ${MINGW_PREFIX}-windres)
set(CMAKE_AR /usr/bin/${MINGW_PREFIX}-ar)
set(CMAKE_RANLIB /usr/bin/${MINGW_PREFIX}-ranlib)

# Clang does not find Debian's versioned GCC tree (12-posix) by itself.
file(GLOB MINGW_GCC_DIRS /usr/lib/gcc/${MINGW_PREFIX}/*-posix)
list(SORT MINGW_GCC_DIRS COMPARE NATURAL ORDER DESCENDING)
list(GET MINGW_GCC_DIRS 0 MINGW_GCC_DIR)
set(CMAKE_CXX_STANDARD_INCLUDE_DIRECTORIES ${MINGW_GCC_DIR}/include/c++
  ${MINGW_GCC_DIR}/include/c++/${MINGW_PREFIX} ${MINGW_GCC_DIR}/include/c++/backward)
# lld resolves the static libraries in any order: libstdc++ and libgcc_eh need
# winpthread, which the driver would otherwise name before them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-fuse-ld=lld -L${MINGW_GCC_DIR}")
set(CMAKE_CXX_STANDARD_LIBRARIES_INIT "-lpthread")
set(CMAKE_C_STANDARD_LIBRARIES_INIT "-lpthread")

set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
