# Cross-build for 64-bit Windows with Debian's mingw-w64 compilers, the
# posix-thread flavour (std::thread and std::mutex need it):
#   cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
#         -DZQ_HOST_TOOLS_DIR=build-win/host/bin
# scripts/windows.sh does all of it. Test programs run under Wine through
# tests/win/wine-run, in the build's own prefix (build-win/wineprefix).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ZQ_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ZQ_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZQ_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${ZQ_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ZQ_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One self-contained executable: the C and C++ runtimes and winpthread are
# linked in, so that the program imports system DLLs only.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Test programs (and gtest_discover_tests' listing) run under Wine, in a
# prefix of the build's own.
get_filename_component(ZQ_WINE_RUN ${CMAKE_CURRENT_LIST_DIR}/../tests/win/wine-run ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${ZQ_WINE_RUN} ${CMAKE_BINARY_DIR}/wineprefix)
