# CMake toolchain for 64-bit Windows with Debian's MinGW-w64 cross compilers (posix thread model,
# so that std::thread and std::jthread work). Libraries and headers are looked up only in the
# cross prefixes: Debian's own /usr/x86_64-w64-mingw32 and the toolchain folder that
# build-toolchain.sh made (VELLMORE_WINDOWS_PREFIX, in the environment or the cache); programs
# that run during the build (moc, rcc, tclsh) are the host's.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(triple x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triple}-g++-posix)
set(CMAKE_RC_COMPILER ${triple}-windres)
set(CMAKE_AR ${triple}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${triple}-gcc-ranlib-posix CACHE FILEPATH "")

if(NOT VELLMORE_WINDOWS_PREFIX AND DEFINED ENV{VELLMORE_WINDOWS_PREFIX})
  set(VELLMORE_WINDOWS_PREFIX $ENV{VELLMORE_WINDOWS_PREFIX})
endif()
set(VELLMORE_WINDOWS_PREFIX "${VELLMORE_WINDOWS_PREFIX}" CACHE PATH
  "The cross-built toolchain folder (Qt, libcurl, SQLite, GoogleTest)")
# try_compile projects see the same prefix.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VELLMORE_WINDOWS_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/${triple})
if(VELLMORE_WINDOWS_PREFIX)
  list(PREPEND CMAKE_FIND_ROOT_PATH ${VELLMORE_WINDOWS_PREFIX})
  # pkg-config reads the cross prefix's .pc files only.
  set(ENV{PKG_CONFIG_LIBDIR} ${VELLMORE_WINDOWS_PREFIX}/lib/pkgconfig)
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
