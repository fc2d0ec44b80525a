# TRANSDIR.ZIP: the program as a FreeDOS package, which FDINST installs
# into %DOSDIR% and removes again. FreeDOS tools see 8.3 names only, so
# every name in it is short and upper case; the sources, with their long
# names, travel as a zip of their own inside it.

set(TRANSDIR_PACKAGE_DIR ${CMAKE_BINARY_DIR}/package)
set(TRANSDIR_PACKAGE ${CMAKE_BINARY_DIR}/TRANSDIR.ZIP)

# The manual and the licence go to DOS readers: CR LF line ends, and the
# version filled in from project(), the one place it is written. The
# manual is made in every build, since the host tests read it.
set(TRANSDIR_MANUAL ${TRANSDIR_PACKAGE_DIR}/DOC/TRANSDIR/TRANSDIR.TXT)
configure_file(${CMAKE_SOURCE_DIR}/doc/TRANSDIR.TXT.in ${TRANSDIR_MANUAL}
  @ONLY NEWLINE_STYLE CRLF)

if(NOT TRANSLIT_DOS)
  return()
endif()

configure_file(${CMAKE_SOURCE_DIR}/LICENSE ${TRANSDIR_PACKAGE_DIR}/DOC/TRANSDIR/LICENSE.TXT
  @ONLY NEWLINE_STYLE CRLF)
# The date the package was made; SOURCE_DATE_EPOCH fixes it for a
# reproducible build.
string(TIMESTAMP TRANSDIR_ENTERED_DATE "%Y-%m-%d" UTC)
configure_file(${CMAKE_SOURCE_DIR}/cmake/TRANSDIR.LSM.in
  ${TRANSDIR_PACKAGE_DIR}/APPINFO/TRANSDIR.LSM @ONLY NEWLINE_STYLE CRLF)

add_custom_command(OUTPUT ${TRANSDIR_PACKAGE_DIR}/BIN/TRANSDIR.COM
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_BINARY_DIR}/TRANSDIR.COM
          ${TRANSDIR_PACKAGE_DIR}/BIN/TRANSDIR.COM
  DEPENDS TRANSDIR
  COMMENT "Putting TRANSDIR.COM into the package"
  VERBATIM)

# Which files make up the sources is only known when the build runs (git
# knows them), so the sources zip is remade on every build; it is replaced
# only when its contents changed, and the package with it.
set(TRANSDIR_SOURCES_ZIP ${TRANSDIR_PACKAGE_DIR}/SOURCE/TRANSDIR/SOURCES.ZIP)
find_package(Git QUIET)
add_custom_target(transdir_sources
  COMMAND ${CMAKE_COMMAND}
          -DSOURCE_DIR=${CMAKE_SOURCE_DIR}
          -DOUTPUT=${TRANSDIR_SOURCES_ZIP}
          -DGIT_EXECUTABLE=${GIT_EXECUTABLE}
          -P ${CMAKE_SOURCE_DIR}/cmake/package_sources.cmake
  BYPRODUCTS ${TRANSDIR_SOURCES_ZIP}
  COMMENT "Collecting the sources for the package"
  VERBATIM)

set(TRANSDIR_PACKAGE_FILES
  APPINFO/TRANSDIR.LSM
  BIN/TRANSDIR.COM
  DOC/TRANSDIR/TRANSDIR.TXT
  DOC/TRANSDIR/LICENSE.TXT
  SOURCE/TRANSDIR/SOURCES.ZIP)
list(TRANSFORM TRANSDIR_PACKAGE_FILES PREPEND ${TRANSDIR_PACKAGE_DIR}/
  OUTPUT_VARIABLE transdir_package_inputs)
# Not cmake -E tar: FDINST cannot read the zips it makes (see make_zip.py).
# Run in the staging folder so that the names in the zip are relative.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_custom_command(OUTPUT ${TRANSDIR_PACKAGE}
  COMMAND ${CMAKE_COMMAND} -E rm -f ${TRANSDIR_PACKAGE}
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/cmake/make_zip.py
          ${TRANSDIR_PACKAGE} ${TRANSDIR_PACKAGE_FILES}
  WORKING_DIRECTORY ${TRANSDIR_PACKAGE_DIR}
  DEPENDS ${transdir_package_inputs} ${CMAKE_SOURCE_DIR}/cmake/make_zip.py
  COMMENT "Making the FreeDOS package TRANSDIR.ZIP"
  VERBATIM)
add_custom_target(transdir_package ALL DEPENDS ${TRANSDIR_PACKAGE})
# After the sources zip is brought up to date; a DEPENDS on its always-run
# target would remake the package on every build.
add_dependencies(transdir_package transdir_sources)
