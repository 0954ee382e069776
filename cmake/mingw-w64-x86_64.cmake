# Cross build for 64-bit Windows with Debian's mingw-w64 (g++-mingw-w64-x86-64-posix).
# The executables run under Wine here: the emulator lets CTest and gtest_discover_tests start them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(RIVANOME_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${RIVANOME_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${RIVANOME_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${RIVANOME_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${RIVANOME_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Link the GCC runtime statically, so each .exe runs alone (no libstdc++/winpthread DLLs beside it).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# A private, non-interactive Wine prefix: no Mono/Gecko install prompts, no debug chatter.
if(DEFINED ENV{WINEPREFIX})
    set(RIVANOME_WINEPREFIX "$ENV{WINEPREFIX}")
else()
    set(RIVANOME_WINEPREFIX "${CMAKE_BINARY_DIR}/wineprefix")
endif()
find_program(RIVANOME_WINE NAMES wine64 wine)
if(RIVANOME_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR
        env "WINEPREFIX=${RIVANOME_WINEPREFIX}" WINEDEBUG=-all "WINEDLLOVERRIDES=mscoree,mshtml=" ${RIVANOME_WINE})
endif()
# Listing the tests of an .exe means starting Wine: do it when CTest runs, not after every link.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
