# Installing updpack with its stub, and the two packages a publisher takes
# (./dev package): a Debian package and a Windows ZIP.
set(UPDPACK_BIN_DIR bin)
set(UPDPACK_DATA_DIR share/updpack)
# The stub is built by the windows preset, a build tree of its own.
set(WINDOWS_UPDATER_EXE ${WINDOWS_BUILD_DIR}/updater.exe CACHE FILEPATH
  "updater.exe of the windows preset: updpack's installed default stub")
set(WINDOWS_UPDPACK_EXE ${WINDOWS_BUILD_DIR}/updpack.exe CACHE FILEPATH
  "updpack.exe of the windows preset, for the Windows ZIP")

# An installed updpack finds its stub from its own folder.
file(RELATIVE_PATH stub_from_tool /${UPDPACK_BIN_DIR} /${UPDPACK_DATA_DIR}/updater.exe)
target_compile_definitions(updpack_commands PRIVATE UPDPACK_VERSION="${PROJECT_VERSION}"
  UPDPACK_STUB_FROM_TOOL="${stub_from_tool}")

install(CODE "
  if(NOT EXISTS \"${WINDOWS_UPDATER_EXE}\")
    message(FATAL_ERROR \"${WINDOWS_UPDATER_EXE} is missing: build the windows preset first \"
      \"(cmake --build --preset windows) or set WINDOWS_UPDATER_EXE\")
  endif()" ALL_COMPONENTS)
install(TARGETS updpack RUNTIME DESTINATION ${UPDPACK_BIN_DIR} COMPONENT updpack)
install(FILES ${WINDOWS_UPDATER_EXE} DESTINATION ${UPDPACK_DATA_DIR} COMPONENT updpack)
# Where Debian keeps catalogues; the tool finds it from its own folder.
install(FILES ${UPDPACK_JA_MO} DESTINATION share/locale/ja/LC_MESSAGES COMPONENT updpack)

# What Debian asks of a package: the manual page and the changelog, compressed
# without a time stamp (the same bytes each run), and the copyright file.
foreach(source packaging/updpack.1 packaging/debian/changelog)
  get_filename_component(name ${source} NAME)
  set(compressed ${CMAKE_BINARY_DIR}/debian/${name}.gz)
  add_custom_command(OUTPUT ${compressed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/debian
    COMMAND gzip -9n -c ${PROJECT_SOURCE_DIR}/${source} > ${compressed}
    DEPENDS ${PROJECT_SOURCE_DIR}/${source} VERBATIM)
  list(APPEND debian_docs ${compressed})
endforeach()
add_custom_target(debian_docs ALL DEPENDS ${debian_docs})
install(FILES ${CMAKE_BINARY_DIR}/debian/updpack.1.gz DESTINATION share/man/man1 COMPONENT updpack)
install(FILES ${CMAKE_BINARY_DIR}/debian/changelog.gz packaging/debian/copyright
  DESTINATION share/doc/updpack COMPONENT updpack)

# The Windows ZIP: flat, for a publisher to unpack anywhere. Notepad reads
# the readme as UTF-8 by its byte order mark; CRLF for older Notepads.
configure_file(packaging/readme.txt ${CMAKE_BINARY_DIR}/windows_zip/readme.txt @ONLY NEWLINE_STYLE CRLF)
configure_file(LICENSE ${CMAKE_BINARY_DIR}/windows_zip/LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
configure_file(packaging/THIRD-PARTY-NOTICES.txt ${CMAKE_BINARY_DIR}/windows_zip/THIRD-PARTY-NOTICES.txt
  @ONLY NEWLINE_STYLE CRLF)
install(FILES ${WINDOWS_UPDPACK_EXE} ${WINDOWS_UPDATER_EXE} ${CMAKE_BINARY_DIR}/windows_zip/readme.txt
  ${CMAKE_BINARY_DIR}/windows_zip/LICENSE.txt ${CMAKE_BINARY_DIR}/windows_zip/THIRD-PARTY-NOTICES.txt
  DESTINATION . COMPONENT windows EXCLUDE_FROM_ALL)

set(CPACK_PACKAGE_NAME updpack)
set(CPACK_PACKAGE_VENDOR Ormica)
set(CPACK_PACKAGE_CONTACT "Quenlith updater developers <updater@ormica.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "makes and checks Quenlith updater files (updater.exe with its package)")
# The extended description; CPack puts the summary above it and indents each
# line, and an empty line becomes " .".
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "updpack is the publisher's tool for updates of the game Quenlith: it packs a
folder, or what a new release adds or changes against one or more earlier
releases, into an updater file that players run on Windows, and checks such
files as the updater itself would, up to a preview of what one would do to a
given game folder.

The package holds the tool and updater.exe, the stub that every updater file
starts with.")
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_SOURCE_DIR}/build/package)
set(CPACK_GENERATOR DEB ZIP)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_UPDPACK_PACKAGE_NAME updpack)
set(CPACK_DEBIAN_UPDPACK_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_ARCHIVE_WINDOWS_FILE_NAME updpack-${PROJECT_VERSION}-windows)
# Each generator packs its own component: DEB the Linux tool, ZIP the Windows files.
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/cpack_components.cmake)
include(CPack)
