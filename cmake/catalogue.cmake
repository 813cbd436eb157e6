# The Japanese catalogue of updpack's texts. Every build checks po/ja.po
# against the texts the sources mark: a text without its translation, a
# translation of a text the sources no longer have, a translation whose
# placeholders are not its English's ({1}, {2}, ... in any order), or a
# catalogue msgfmt finds fault with fails the build.
find_program(XGETTEXT_EXECUTABLE xgettext REQUIRED)  # by scripts/catalogue.sh
find_program(MSGCMP_EXECUTABLE msgcmp REQUIRED)
find_program(MSGFMT_EXECUTABLE msgfmt REQUIRED)
find_program(PYTHON3_EXECUTABLE python3 REQUIRED)  # by scripts/catalogue.sh check

# The texts are those of the sources updpack is built from, on both systems,
# as one catalogue serves both: its targets' own source lists, each source
# with the header beside it, which words texts of the same unit.
set(catalogue_sources)
foreach(source IN LISTS PACKWRITER_SOURCES UPDPACK_SOURCES TOOLS_POSIX_SOURCES TOOLS_POSIX_MAIN_SOURCES
                        TOOLS_WINDOWS_SOURCES)
  list(APPEND catalogue_sources ${source})
  string(REGEX REPLACE "\\.cpp$" ".h" header ${source})
  if(EXISTS ${PROJECT_SOURCE_DIR}/${header})
    list(APPEND catalogue_sources ${header})
  endif()
endforeach()
list(REMOVE_DUPLICATES catalogue_sources)
list(SORT catalogue_sources)
# The list scripts/catalogue.sh reads, one path a line, relative to the source tree.
set(UPDPACK_CATALOGUE_SOURCES ${CMAKE_BINARY_DIR}/po/sources.txt)
list(JOIN catalogue_sources "\n" catalogue_lines)
file(CONFIGURE OUTPUT ${UPDPACK_CATALOGUE_SOURCES} CONTENT "${catalogue_lines}\n")
list(TRANSFORM catalogue_sources PREPEND ${PROJECT_SOURCE_DIR}/)

set(UPDPACK_POT ${CMAKE_BINARY_DIR}/po/updpack.pot)
# Beside the built tool, where it looks first (tools/platform/posix/language.cpp).
set(UPDPACK_JA_MO ${CMAKE_BINARY_DIR}/locale/ja/LC_MESSAGES/updpack.mo)
set(UPDPACK_PO ${PROJECT_SOURCE_DIR}/po/ja.po)
add_custom_command(OUTPUT ${UPDPACK_JA_MO} ${UPDPACK_POT}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/po ${CMAKE_BINARY_DIR}/locale/ja/LC_MESSAGES
  COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/catalogue.sh pot ${UPDPACK_POT} ${UPDPACK_CATALOGUE_SOURCES}
  COMMAND ${MSGCMP_EXECUTABLE} ${UPDPACK_PO} ${UPDPACK_POT}
  COMMAND ${MSGCMP_EXECUTABLE} --use-untranslated ${UPDPACK_POT} ${UPDPACK_PO}
  COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/catalogue.sh check ${UPDPACK_PO}
  COMMAND ${MSGFMT_EXECUTABLE} --check -o ${UPDPACK_JA_MO} ${UPDPACK_PO}
  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
  DEPENDS ${UPDPACK_PO} ${PROJECT_SOURCE_DIR}/scripts/catalogue.sh ${UPDPACK_CATALOGUE_SOURCES} ${catalogue_sources}
  COMMENT "Checking and compiling po/ja.po"
  VERBATIM)
add_custom_target(catalogue ALL DEPENDS ${UPDPACK_JA_MO})
