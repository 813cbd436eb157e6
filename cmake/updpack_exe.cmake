# updpack.exe: the publisher's tool as a 32-bit Windows console program, from
# the same sources as the Linux tool with tools/platform/windows/ in place of
# tools/platform/posix/. Linked statically: one file beside updater.exe.
# Configured by the windows preset as a build of its own (cmake/windows.cmake).
add_library(updcore STATIC ${UPDATER_CORE_SOURCES})
target_include_directories(updcore PUBLIC ${PROJECT_SOURCE_DIR})
target_compile_options(updcore PRIVATE ${UPDATER_CXX_FLAGS})

# CLI11, tomlplusplus and nlohmann/json are header-only and the same for every target; only
# their folders are taken from the build machine, not the rest of
# /usr/include, whose glibc headers would stand in for the C runtime's.
find_path(CLI11_INCLUDE_DIR CLI/CLI.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/cli11)
file(CREATE_LINK ${CLI11_INCLUDE_DIR}/CLI ${CMAKE_BINARY_DIR}/cli11/CLI SYMBOLIC)
find_path(TOMLPLUSPLUS_INCLUDE_DIR toml++/toml.h PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/tomlplusplus)
file(CREATE_LINK ${TOMLPLUSPLUS_INCLUDE_DIR}/toml++ ${CMAKE_BINARY_DIR}/tomlplusplus/toml++ SYMBOLIC)
find_path(NLOHMANN_JSON_INCLUDE_DIR nlohmann/json.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
file(CREATE_LINK ${NLOHMANN_JSON_INCLUDE_DIR}/nlohmann ${CMAKE_BINARY_DIR}/tomlplusplus/nlohmann SYMBOLIC)

# The compiled Japanese catalogue travels in the tool's resources.
enable_language(RC)
include(${PROJECT_SOURCE_DIR}/cmake/catalogue.cmake)
configure_file(tools/platform/windows/updpack.rc.in ${CMAKE_BINARY_DIR}/updpack.rc @ONLY)
set_source_files_properties(${CMAKE_BINARY_DIR}/updpack.rc PROPERTIES OBJECT_DEPENDS ${UPDPACK_JA_MO})

add_executable(updpack ${PACKWRITER_SOURCES} ${UPDPACK_SOURCES} ${TOOLS_WINDOWS_SOURCES} ${CMAKE_BINARY_DIR}/updpack.rc)
add_dependencies(updpack catalogue)
target_include_directories(updpack PRIVATE ${CMAKE_BINARY_DIR}/cli11)
target_include_directories(updpack SYSTEM PRIVATE ${CMAKE_BINARY_DIR}/tomlplusplus)
target_link_libraries(updpack PRIVATE updcore bcrypt)
# The stub is the updater.exe beside the tool, as the Windows ZIP lays them out.
target_compile_definitions(updpack PRIVATE UPDPACK_VERSION="${PROJECT_VERSION}" UPDPACK_STUB_FROM_TOOL="updater.exe"
  WIN32_LEAN_AND_MEAN)
# wmain: the arguments in UTF-16. -static: no DLL beside it but the system's.
target_link_options(updpack PRIVATE -municode -static -s -Wl,--no-insert-timestamp)
