# Cross build for 32-bit Windows with Debian's mingw-w64. The posix-thread compilers are needed:
# the win32-thread ones lack std::mutex, which GoogleTest and the core use.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Tests run under Wine (through wine-run-test.sh, beside this file); the project's scripts give
# it a private 32-bit prefix.
set(CMAKE_CROSSCOMPILING_EMULATOR bash ${CMAKE_CURRENT_LIST_DIR}/wine-run-test.sh)
# One self-contained executable: no mingw runtime DLLs to ship or to find under Wine.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Quirks of this tool chain and of Wine, kept in one place:
# - Debian's GoogleTest 1.12 sources define the GTest:: targets themselves (tests/CMakeLists.txt
#   adds them only when missing). They build with GTEST_HAS_PTHREAD=0 here, so GoogleTest is
#   not thread-safe: tests assert on the main thread only and let other threads hand values back.
# - The mingw C runtime writes text-mode output, so under Wine every line ends with CR LF.
#   gtest_discover_tests copes (execute_process drops the CR of CR LF); scripts/test-win32.sh
#   strips it from ctest's log.
# - Tests are listed when ctest runs (DISCOVERY_MODE PRE_TEST), so building never starts Wine.
# - A Wine prefix made with mshtml disabled (no Gecko prompt) lacks the content types that
#   mshtml registers under HKCR\MIME\Database\Content Type; scripts/test-win32.sh registers
#   mshtml once, with the add-on installer disabled.
# - Declarations that the mingw-w64 headers lack (RegisterTypeLibForUser and its pair) are in
#   cmake/MingwQuirks.h, beside this file; the Windows targets have cmake/ on their include
#   path.
