# updpack.exe: the same cross compiler in its POSIX-threads variant, which has
# std::thread (the updater itself keeps the win32 variant, which has none).
include(${CMAKE_CURRENT_LIST_DIR}/mingw-i686.cmake)
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
