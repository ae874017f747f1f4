# The version is written once, in protocol/Version.h, which the engine reports
# in ABOUT; the project and every release archive are named from the same line.
# Sets QUORVANTA_VERSION; read by CMakeLists.txt and packaging/WebArchive.cmake.
set(QUORVANTA_VERSION_HEADER ${CMAKE_CURRENT_LIST_DIR}/../protocol/Version.h)
file(STRINGS ${QUORVANTA_VERSION_HEADER} QUORVANTA_VERSION_LINE
  REGEX "^#define QUORVANTA_VERSION \"[0-9]+(\\.[0-9]+)*\"$")
if(NOT QUORVANTA_VERSION_LINE MATCHES "\"([0-9.]+)\"")
  message(FATAL_ERROR "protocol/Version.h: no line #define QUORVANTA_VERSION \"N.N\"")
endif()
set(QUORVANTA_VERSION ${CMAKE_MATCH_1})
