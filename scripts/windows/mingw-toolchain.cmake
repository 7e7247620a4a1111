# Cross-compilation for 64-bit Windows with Debian's MinGW-w64 (POSIX threads variant).
# TARVIL_MINGW_PREFIX names the folder of the cross-built libraries (scripts/windows/build-libraries.sh).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TARVIL_MINGW_HOST x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${TARVIL_MINGW_HOST}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TARVIL_MINGW_HOST}-g++-posix)
set(CMAKE_RC_COMPILER ${TARVIL_MINGW_HOST}-windres)
set(CMAKE_AR ${TARVIL_MINGW_HOST}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${TARVIL_MINGW_HOST}-gcc-ranlib-posix CACHE FILEPATH "")

if(NOT TARVIL_MINGW_PREFIX AND DEFINED ENV{TARVIL_MINGW_PREFIX})
  set(TARVIL_MINGW_PREFIX $ENV{TARVIL_MINGW_PREFIX})
endif()
# Passed on to the try_compile projects of the checks.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TARVIL_MINGW_PREFIX)

set(CMAKE_FIND_ROOT_PATH ${TARVIL_MINGW_PREFIX} /usr/${TARVIL_MINGW_HOST})
set(CMAKE_PREFIX_PATH ${TARVIL_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config looks only at the cross-built libraries, never at the build machine's.
set(ENV{PKG_CONFIG_LIBDIR} "${TARVIL_MINGW_PREFIX}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# The toolkit's MSW port of the cross-built libraries, never the build machine's own.
set(wxWidgets_CONFIG_EXECUTABLE ${TARVIL_MINGW_PREFIX}/bin/wx-config CACHE FILEPATH "")
