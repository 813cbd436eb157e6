# The Japanese catalogue of updpack's texts. Every build checks po/ja.po
# against the texts the sources mark: a text without its translation, a
# translation of a text the sources no longer have, a translation whose
# placeholders are not its English's ({1}, {2}, ... in any order), or a
# catalogue msgfmt finds fault with fails the build.
find_program(XGETTEXT_EXECUTABLE xgettext REQUIRED)  # by scripts/catalogue.sh
find_program(MSGCMP_EXECUTABLE msgcmp REQUIRED)
find_program(MSGFMT_EXECUTABLE msgfmt REQUIRED)
find_program(PYTHON3_EXECUTABLE python3 REQUIRED)  # by scripts/catalogue.sh check

# The files scripts/catalogue.sh reads, for the build to know when to run it.
file(GLOB_RECURSE catalogue_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tools/*.cpp ${PROJECT_SOURCE_DIR}/tools/*.h)

set(UPDPACK_POT ${CMAKE_BINARY_DIR}/po/updpack.pot)
# Beside the built tool, where it looks first (tools/platform/posix/language.cpp).
set(UPDPACK_JA_MO ${CMAKE_BINARY_DIR}/locale/ja/LC_MESSAGES/updpack.mo)
set(UPDPACK_PO ${PROJECT_SOURCE_DIR}/po/ja.po)
add_custom_command(OUTPUT ${UPDPACK_JA_MO} ${UPDPACK_POT}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/po ${CMAKE_BINARY_DIR}/locale/ja/LC_MESSAGES
  COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/catalogue.sh pot ${UPDPACK_POT}
  COMMAND ${MSGCMP_EXECUTABLE} ${UPDPACK_PO} ${UPDPACK_POT}
  COMMAND ${MSGCMP_EXECUTABLE} --use-untranslated ${UPDPACK_POT} ${UPDPACK_PO}
  COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/catalogue.sh check ${UPDPACK_PO}
  COMMAND ${MSGFMT_EXECUTABLE} --check -o ${UPDPACK_JA_MO} ${UPDPACK_PO}
  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
  DEPENDS ${UPDPACK_PO} ${PROJECT_SOURCE_DIR}/scripts/catalogue.sh ${catalogue_sources}
  COMMENT "Checking and compiling po/ja.po"
  VERBATIM)
add_custom_target(catalogue ALL DEPENDS ${UPDPACK_JA_MO})
