# The shipped updater: a PE32 GUI program whose image must end before the
# package at 65536. Everything here keeps the image small and self-contained.
enable_language(RC)
set(IMAGE_LIMIT 65536)

# Here the platform layer is <windows.h> itself: beyond the shared platform
# code, the updater needs only its resources.
set(UPDATER_RESOURCES resources/updater.rc)

add_executable(updater WIN32 ${UPDATER_CORE_SOURCES} ${UPDATER_MAIN_SOURCES} ${UPDATER_RESOURCES})
target_include_directories(updater PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_options(updater PRIVATE
  $<$<COMPILE_LANGUAGE:CXX>:${UPDATER_CXX_FLAGS} -Os -msse2 -ffunction-sections
    -fdata-sections -fno-asynchronous-unwind-tables -fno-tree-loop-distribute-patterns>)
target_link_options(updater PRIVATE
  -s -static-libgcc -static-libstdc++ -Wl,--gc-sections -Wl,--no-insert-timestamp
  -Wl,--file-alignment,512 -Wl,-Map,${CMAKE_BINARY_DIR}/updater.map)
set_target_properties(updater PROPERTIES OUTPUT_NAME updater SUFFIX .exe)

add_custom_command(TARGET updater POST_BUILD
  COMMAND ${CMAKE_COMMAND} -DFILE=$<TARGET_FILE:updater> -DLIMIT=${IMAGE_LIMIT}
          -P ${PROJECT_SOURCE_DIR}/cmake/check_size.cmake
  VERBATIM)

# The image's own checks (ctest --preset windows): its format, imports and
# size, and its icon.
enable_testing()
set(IMAGE_TESTS tests/scripts/windows_image.sh tests/scripts/windows_icon.sh)
foreach(script ${IMAGE_TESTS})
  get_filename_component(name ${script} NAME_WE)
  add_test(NAME script.${name} COMMAND bash ${PROJECT_SOURCE_DIR}/${script} $<TARGET_FILE:updater>)
  set_tests_properties(script.${name} PROPERTIES ENVIRONMENT "SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endforeach()

# What Windows reads of a stub whose resources were rewritten, a program to
# run under Wine or Windows by hand (see its source); no test runs it.
add_executable(stub_resources_check tests/windows/stub_resources_check.cpp)
target_link_options(stub_resources_check PRIVATE -municode -static-libgcc -static-libstdc++)
target_link_libraries(stub_resources_check PRIVATE version gdi32)

# updpack.exe needs std::thread, which this compiler lacks: it is a build of
# its own with the compiler's POSIX-threads variant, left beside updater.exe.
include(ExternalProject)
ExternalProject_Add(updpack_exe
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${CMAKE_BINARY_DIR}/updpack-exe
  CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-i686-posix.cmake
             -DCMAKE_BUILD_TYPE=Release -DUPDPACK_EXE_ONLY=ON
  INSTALL_COMMAND ${CMAKE_COMMAND} -E copy_if_different <BINARY_DIR>/updpack.exe ${CMAKE_BINARY_DIR}/updpack.exe
  BUILD_ALWAYS ON)
