# The Japanese catalogue of updpack's texts. Every build checks po/ja.po
# against the texts the sources mark: a text without its translation, a
# translation of a text the sources no longer have, or a catalogue msgfmt
# finds fault with (a broken printf format included) fails the build.
find_program(XGETTEXT_EXECUTABLE xgettext REQUIRED)
find_program(MSGCMP_EXECUTABLE msgcmp REQUIRED)
find_program(MSGFMT_EXECUTABLE msgfmt REQUIRED)

file(GLOB_RECURSE catalogue_sources CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}
  ${PROJECT_SOURCE_DIR}/tools/*.cpp ${PROJECT_SOURCE_DIR}/tools/*.h)
list(SORT catalogue_sources)
list(TRANSFORM catalogue_sources PREPEND ${PROJECT_SOURCE_DIR}/ OUTPUT_VARIABLE catalogue_source_paths)

set(UPDPACK_POT ${CMAKE_BINARY_DIR}/po/updpack.pot)
# Beside the built tool, where it looks first (tools/platform/posix/language.cpp).
set(UPDPACK_JA_MO ${CMAKE_BINARY_DIR}/locale/ja/LC_MESSAGES/updpack.mo)
set(UPDPACK_PO ${PROJECT_SOURCE_DIR}/po/ja.po)
add_custom_command(OUTPUT ${UPDPACK_JA_MO} ${UPDPACK_POT}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/po ${CMAKE_BINARY_DIR}/locale/ja/LC_MESSAGES
  COMMAND ${XGETTEXT_EXECUTABLE} --from-code=UTF-8 --language=C++ --keyword=Tr --keyword=Say:1 --keyword=N_
    --add-comments=TRANSLATORS: --package-name=updpack --package-version=${PROJECT_VERSION}
    --msgid-bugs-address=updater@ormica.invalid -o ${UPDPACK_POT} ${catalogue_sources}
  COMMAND ${MSGCMP_EXECUTABLE} ${UPDPACK_PO} ${UPDPACK_POT}
  COMMAND ${MSGCMP_EXECUTABLE} --use-untranslated ${UPDPACK_POT} ${UPDPACK_PO}
  COMMAND ${MSGFMT_EXECUTABLE} --check -o ${UPDPACK_JA_MO} ${UPDPACK_PO}
  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
  DEPENDS ${UPDPACK_PO} ${catalogue_source_paths}
  COMMENT "Checking and compiling po/ja.po"
  VERBATIM)
add_custom_target(catalogue ALL DEPENDS ${UPDPACK_JA_MO})
