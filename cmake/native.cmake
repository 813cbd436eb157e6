# Linux build of the same code over the POSIX platform layer, plus the tools,
# the tests and the benchmarks.
option(UPDATER_SANITIZE "Build with AddressSanitizer and UBSan" OFF)
if(UPDATER_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=address,undefined)
endif()

# The windows preset's build tree, a tree of its own: the Wine suite takes
# updater.exe and its programs from there, the install rules the stub.
set(WINDOWS_BUILD_DIR ${PROJECT_SOURCE_DIR}/build/windows CACHE PATH
  "build tree of the windows preset")

# The POSIX stand-in for the Windows calls the updater makes.
set(PLATFORM_POSIX_SOURCES
  platform/posix/handle.cpp platform/posix/files.cpp platform/posix/path.cpp
  platform/posix/mutex.cpp platform/posix/registry.cpp platform/posix/message_box.cpp)
# main() calling WinMain, for the program alone.
set(PLATFORM_POSIX_ENTRY_SOURCES platform/posix/entry.cpp)

add_library(updcore STATIC ${UPDATER_CORE_SOURCES} ${PLATFORM_POSIX_SOURCES})
target_include_directories(updcore PUBLIC ${PROJECT_SOURCE_DIR})
target_compile_options(updcore PRIVATE ${UPDATER_CXX_FLAGS})

add_executable(updater ${UPDATER_MAIN_SOURCES} ${PLATFORM_POSIX_ENTRY_SOURCES})
target_compile_options(updater PRIVATE ${UPDATER_CXX_FLAGS})
target_link_libraries(updater PRIVATE updcore)

# Package writer: library code for the packing tool and the tests.
# tools/platform/posix/ is this system's half of the tools' platform layer;
# its main() goes into updpack alone, the unit tests bring their own.
add_library(packwriter STATIC ${PACKWRITER_SOURCES} ${TOOLS_POSIX_SOURCES})
find_package(Threads REQUIRED)
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
target_link_libraries(packwriter PUBLIC updcore Threads::Threads OpenSSL::Crypto)

# The commands, a library that the tool's main() and the unit tests link.
add_library(updpack_commands STATIC ${UPDPACK_SOURCES})
target_link_libraries(updpack_commands PUBLIC updcore packwriter)
# The settings file reader's TOML parser, header-only (libtomlplusplus-dev).
find_path(TOMLPLUSPLUS_INCLUDE_DIR toml++/toml.h REQUIRED)
target_include_directories(updpack_commands SYSTEM PRIVATE ${TOMLPLUSPLUS_INCLUDE_DIR})

add_executable(updpack ${TOOLS_POSIX_MAIN_SOURCES})
# Its Japanese catalogue, beside it in the build tree and installed where
# Debian keeps catalogues.
include(cmake/catalogue.cmake)
add_dependencies(updpack catalogue)
target_link_libraries(updpack PRIVATE updpack_commands)
if(NOT UPDATER_SANITIZE)
  # One file to hand to a publisher, and it starts in less time than cp.
  target_link_options(updpack PRIVATE -static-libstdc++ -static-libgcc)
endif()

enable_testing()
find_package(GTest REQUIRED)
include(GoogleTest)
# The unit tests mirror the source folders; tests/support holds their fixtures.
set(UNIT_TEST_SOURCES
  tests/fileio/sequential_file_test.cpp tests/fileio/whole_file_test.cpp
  tests/package/checksum_test.cpp tests/package/install_test.cpp
  tests/package/names_test.cpp tests/package/open_package_test.cpp
  tests/package/verification_test.cpp
  tests/records/uninstall_list_test.cpp
  tests/control/install_location_test.cpp tests/control/main_flow_test.cpp
  tests/control/messages_test.cpp
  tests/platform/message_box_test.cpp tests/platform/mutex_test.cpp
  tests/platform/posix_files_test.cpp tests/platform/posix_registry_test.cpp
  tests/tools/entry_copy_test.cpp tests/tools/entry_names_test.cpp tests/tools/messages_test.cpp
  tests/tools/package_writer_test.cpp
  tests/tools/shown_text_test.cpp tests/tools/exclude_globs_test.cpp
  tests/tools/plan_test.cpp tests/tools/request_test.cpp tests/tools/subcommands_test.cpp
  tests/tools/pe_image_test.cpp tests/tools/game_test.cpp
  tests/tools/pe_resources_test.cpp tests/tools/icon_file_test.cpp tests/tools/resource_tree_test.cpp
  tests/tools/settings_test.cpp
  tests/robustness/fault_injection_test.cpp
  tests/support/box_lines.cpp tests/support/posix_registry.cpp tests/support/test_files.cpp
  tests/support/test_package.cpp tests/support/test_icons.cpp)
add_executable(unit_tests ${UNIT_TEST_SOURCES})
target_link_libraries(unit_tests PRIVATE updpack_commands updcore packwriter
  GTest::gtest GTest::gtest_main GTest::gmock)
target_include_directories(unit_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_include_directories(unit_tests SYSTEM PRIVATE ${TOMLPLUSPLUS_INCLUDE_DIR})
# Where the tests find the data they share with the script tests.
target_compile_definitions(unit_tests PRIVATE TESTS_DIR="${PROJECT_SOURCE_DIR}/tests")
# The compiled Japanese catalogue, whose every translation is checked.
target_compile_definitions(unit_tests PRIVATE UPDPACK_JA_MO="${UPDPACK_JA_MO}")
add_dependencies(unit_tests catalogue)
# The real stub, whose resources the resource editor's tests rewrite.
target_compile_definitions(unit_tests PRIVATE WINDOWS_STUB="${WINDOWS_BUILD_DIR}/updater.exe")
gtest_discover_tests(unit_tests DISCOVERY_MODE PRE_TEST
  PROPERTIES ENVIRONMENT "UPDPACK=$<TARGET_FILE:updpack>;LANG=C.UTF-8;LC_ALL=;LC_MESSAGES=")

# Shell-driven tests of the tools and the native updater.
add_subdirectory(tests)

if(NOT UPDATER_SANITIZE)
  add_subdirectory(bench)
endif()
add_subdirectory(fuzz)

# Install rules and the packages of ./dev package.
include(cmake/install.cmake)
