# Release archives (`make dist`). CPack packs what the install rules of the
# components below put in, and writes a SHA-256 file beside each archive:
#   quorvanta-VERSION-linux-x86_64.tar.gz   the engine, the board and the soak tool
#   quorvanta-VERSION-windows-x86_64.zip    pbrain-quorvanta.exe
# each with a README.txt on using it. `make install` still installs only the
# engine: the other components are left out of a plain install.

if(WIN32)
  set(DIST_SYSTEM windows)
  set(CPACK_GENERATOR ZIP)
  # Notepad and the rest of Windows expect CR LF.
  set(DIST_NEWLINES CRLF)
else()
  set(DIST_SYSTEM linux)
  set(CPACK_GENERATOR TGZ)
  set(DIST_NEWLINES LF)
endif()

configure_file(${CMAKE_CURRENT_LIST_DIR}/README-${DIST_SYSTEM}.txt
  ${CMAKE_BINARY_DIR}/dist/README.txt @ONLY NEWLINE_STYLE ${DIST_NEWLINES})
install(FILES ${CMAKE_BINARY_DIR}/dist/README.txt DESTINATION . COMPONENT text EXCLUDE_FROM_ALL)
set(DIST_COMPONENTS engine text)

if(TARGET quorvanta-soak)
  install(TARGETS quorvanta-soak RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
    COMPONENT tools EXCLUDE_FROM_ALL)
  list(APPEND DIST_COMPONENTS tools)
endif()
if(TARGET quorvanta-board)
  install(TARGETS quorvanta-board RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
    COMPONENT tools EXCLUDE_FROM_ALL)
  # The web server library is Debian's shared one, which few other systems
  # have in the same version: the archive carries it in lib/, where the board
  # looks first. The path is the same in the build tree, so the board in the
  # archive is the very file that was tested.
  set_target_properties(quorvanta-board PROPERTIES
    INSTALL_RPATH "\$ORIGIN/../${CMAKE_INSTALL_LIBDIR}" BUILD_WITH_INSTALL_RPATH ON)
  foreach(library ${HTTPLIB_LINK_LIBRARIES})
    get_filename_component(library_file ${library} REALPATH)
    execute_process(COMMAND objdump -p ${library_file} OUTPUT_VARIABLE library_headers)
    if(library_headers MATCHES "SONAME +([^\n ]+)")
      install(FILES ${library_file} DESTINATION ${CMAKE_INSTALL_LIBDIR} RENAME ${CMAKE_MATCH_1}
        COMPONENT tools EXCLUDE_FROM_ALL)
    else()
      message(FATAL_ERROR "no SONAME in ${library_file}: the archive cannot carry it")
    endif()
  endforeach()
  list(APPEND DIST_COMPONENTS tools)
endif()
list(REMOVE_DUPLICATES DIST_COMPONENTS)

# CPack and `cmake --install` take the programs as built; they never start a
# build of their own (the packing test runs while the other tests do).
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(CPACK_PACKAGE_NAME quorvanta)
set(CPACK_PACKAGE_VENDOR "Quorvanta team")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME quorvanta-${PROJECT_VERSION}-${DIST_SYSTEM}-${CMAKE_SYSTEM_PROCESSOR})
set(CPACK_PACKAGE_CHECKSUM SHA256)
# One archive of all the components, unpacking into a folder of its own name.
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENTS_ALL ${DIST_COMPONENTS})
set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
# CPack works in the build tree; only the archives and their checksums go to dist/.
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/cpack)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_SOURCE_DIR}/dist)
include(CPack)
