# Cross-builds Skerrow for 64-bit Windows on Debian with MinGW-w64 (the posix
# thread model, which std::thread and Qt's threads need) against a Qt built
# for Windows (scripts/windows/qt.sh). Used by scripts/windows.sh:
#
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#         -DSKERROW_QT_WIN=~/.cache/skerrow/qt-5.15.8-mingw64
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(SKERROW_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${SKERROW_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${SKERROW_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${SKERROW_MINGW}-windres)

if(NOT SKERROW_QT_WIN)
    set(SKERROW_QT_WIN "$ENV{HOME}/.cache/skerrow/qt-5.15.8-mingw64")
endif()
set(SKERROW_QT_WIN "${SKERROW_QT_WIN}" CACHE PATH "Qt built for Windows (scripts/windows/qt.sh)")

# Libraries and packages come from the MinGW sysroot and the Windows Qt only,
# never from the Linux system; programs (moc, uic, rcc) run on this machine.
set(CMAKE_FIND_ROOT_PATH /usr/${SKERROW_MINGW} ${SKERROW_QT_WIN})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_PREFIX_PATH ${SKERROW_QT_WIN})
set(Qt5_DIR ${SKERROW_QT_WIN}/lib/cmake/Qt5 CACHE PATH "")

# Test executables and try_run results run under Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)
