# What a sysop installs, and the packages made of it with CPack (cpack in the
# build folder; scripts/package makes and checks them).  `cmake --install`
# gives the same files as the package:
#   Windows: one folder to copy to the BBS machine, and a zip of it per
#     processor, dupward-<version>-windows-<x86_64|i686>.zip: DUPWARD.EXE,
#     README.TXT (a guide of its own for the Windows sysop), LICENSE.TXT,
#     both with CR LF line ends for Notepad, a sample DUPWARD.CFG and DOOR.BAT;
#   elsewhere: dupward and doscmd, their manual pages, and the README with
#     docs/, a sample board and a door command as documentation, and a Debian
#     package of them, dupward_<version>_<architecture>.deb.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(DUPWARD_PACKAGE_MAINTAINER "DupWard project <dupward@example.org>" CACHE STRING
    "The maintainer the Debian package names")

set(CPACK_PACKAGE_NAME dupward)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "keep each telephone number on a BBS down to one user account")
set(CPACK_STRIP_FILES ON)

if(WIN32)
  install(TARGETS dupward RUNTIME DESTINATION .)
  # Named as DOS and Windows users know their programs.
  install(CODE "file(RENAME \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/dupward.exe\"
                            \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/DUPWARD.EXE\")")
  # The Windows sysop's guide and the license, with the line ends Notepad
  # shows.
  foreach(text IN ITEMS packaging/windows/README.TXT LICENSE)
    get_filename_component(name ${text} NAME_WE)
    file(READ ${PROJECT_SOURCE_DIR}/${text} contents)
    string(REPLACE "\r\n" "\n" contents "${contents}")
    string(REPLACE "\n" "\r\n" contents "${contents}")
    file(WRITE ${PROJECT_BINARY_DIR}/packaging/${name}.TXT.new "${contents}")
    configure_file(${PROJECT_BINARY_DIR}/packaging/${name}.TXT.new ${PROJECT_BINARY_DIR}/${name}.TXT
                   COPYONLY)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${text})
  endforeach()
  install(FILES ${PROJECT_BINARY_DIR}/README.TXT ${PROJECT_BINARY_DIR}/LICENSE.TXT
                ${PROJECT_SOURCE_DIR}/sample/windows/DUPWARD.CFG
                ${PROJECT_SOURCE_DIR}/sample/windows/DOOR.BAT
          DESTINATION .)

  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME dupward-${PROJECT_VERSION}-windows-${CMAKE_SYSTEM_PROCESSOR})
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)

  if(DUPWARD_TESTS AND CMAKE_CROSSCOMPILING)
    # The import table against what the oldest Windows the build claims has.
    add_test(NAME Package.ImportsAreInTheOldestWindowsClaimed
             COMMAND ${PROJECT_SOURCE_DIR}/packaging/check-windows-imports
                     $<TARGET_FILE:dupward> ${CMAKE_SYSTEM_PROCESSOR})
  endif()
else()
  set(doc share/doc/dupward)
  install(TARGETS dupward doscmd RUNTIME DESTINATION bin)

  # Manual pages and the changelog compressed, as Debian keeps them.
  configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/changelog.in
                 ${PROJECT_BINARY_DIR}/packaging/changelog @ONLY)
  set(compressed)
  foreach(file IN ITEMS ${PROJECT_SOURCE_DIR}/man/dupward.1 ${PROJECT_SOURCE_DIR}/man/doscmd.1
                        ${PROJECT_BINARY_DIR}/packaging/changelog)
    get_filename_component(name ${file} NAME)
    set(gz ${PROJECT_BINARY_DIR}/packaging/${name}.gz)
    add_custom_command(OUTPUT ${gz} COMMAND sh -c "gzip -9 -n -c \"$1\" >\"$2\"" sh ${file} ${gz}
                       DEPENDS ${file} COMMENT "Compressing ${name}" VERBATIM)
    list(APPEND compressed ${gz})
  endforeach()
  add_custom_target(dupward_compressed_docs ALL DEPENDS ${compressed})
  install(FILES ${PROJECT_BINARY_DIR}/packaging/dupward.1.gz ${PROJECT_BINARY_DIR}/packaging/doscmd.1.gz
          DESTINATION share/man/man1)

  # The README up to where it turns to the source tree, which the sysop who
  # installed the package does not have.
  file(READ ${PROJECT_SOURCE_DIR}/README.md readme)
  string(FIND "${readme}" "<!-- The installed README ends here" source_part)
  if(source_part GREATER -1)
    string(SUBSTRING "${readme}" 0 ${source_part} readme)
  endif()
  file(WRITE ${PROJECT_BINARY_DIR}/packaging/README.md.new "${readme}")
  configure_file(${PROJECT_BINARY_DIR}/packaging/README.md.new ${PROJECT_BINARY_DIR}/packaging/README.md
                 COPYONLY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/README.md)
  install(FILES ${PROJECT_BINARY_DIR}/packaging/README.md ${PROJECT_SOURCE_DIR}/packaging/debian/copyright
                ${PROJECT_BINARY_DIR}/packaging/changelog.gz
          DESTINATION ${doc})
  # Beside the README, as its links name them.
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs DESTINATION ${doc} FILES_MATCHING PATTERN "*.md")
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/sample/bbs DESTINATION ${doc}/examples)
  install(PROGRAMS ${PROJECT_SOURCE_DIR}/sample/door DESTINATION ${doc}/examples)

  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${DUPWARD_PACKAGE_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_SECTION comm)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  # The long description; the summary is the first line of the field.
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
      "DupWard is a door for BBS sysops.  The BBS runs it for a new caller; it
looks the caller's telephone number up in its own phone database and
registers a new number, or deals with a second account on a known one:
it locks the caller out through the BBS's joker list, or only alerts the
sysop.  doscmd, a stand-in for the DOS command interpreter, sends its
messages to the caller's terminal or serial port.")
endif()

include(CPack)
