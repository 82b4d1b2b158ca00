# SPDX-License-Identifier: GPL-3.0-or-later
# The installed tree. Lumari, the runner, POV.PIF and the help file share a private folder, so
# that Lumari finds POV.PIF, and POV.PIF the runner, beside the running program; the command
# `lumari` is a link to it.
set(LUMARI_PRIVATE_DIR ${CMAKE_INSTALL_LIBDIR}/lumari)

install(TARGETS povrun RUNTIME DESTINATION ${LUMARI_PRIVATE_DIR})
install(FILES src/res/POV.PIF src/res/FARM.PIF src/res/LUMARI.HLP DESTINATION ${LUMARI_PRIVATE_DIR})
install(TARGETS lumari-compose RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# Manual pages and the changelog as Debian keeps them: gzip -9, with no name or time inside, so
# that the same sources give the same bytes.
find_program(GZIP gzip REQUIRED)
function(lumari_gzipped source output)
  add_custom_command(OUTPUT ${output} COMMAND ${GZIP} -9nc ${PROJECT_SOURCE_DIR}/${source} > ${output}
                     DEPENDS ${PROJECT_SOURCE_DIR}/${source})
endfunction()
set(LUMARI_DOCS ${CMAKE_BINARY_DIR}/docs)
file(MAKE_DIRECTORY ${LUMARI_DOCS})
lumari_gzipped(man/lumari.1 ${LUMARI_DOCS}/lumari.1.gz)
lumari_gzipped(man/lumari-compose.1 ${LUMARI_DOCS}/lumari-compose.1.gz)
lumari_gzipped(data/changelog ${LUMARI_DOCS}/changelog.gz)
add_custom_target(lumari_docs ALL DEPENDS ${LUMARI_DOCS}/lumari.1.gz ${LUMARI_DOCS}/lumari-compose.1.gz
                                          ${LUMARI_DOCS}/changelog.gz)
install(FILES ${LUMARI_DOCS}/lumari.1.gz ${LUMARI_DOCS}/lumari-compose.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${LUMARI_DOCS}/changelog.gz data/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/lumari)

install(TARGETS lumari RUNTIME DESTINATION ${LUMARI_PRIVATE_DIR})
# Relative, so that it holds under any prefix and DESTDIR.
file(RELATIVE_PATH LUMARI_LINK_TARGET /p/${CMAKE_INSTALL_BINDIR} /p/${LUMARI_PRIVATE_DIR}/lumari)
install(CODE "
  set(link \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/lumari\")
  get_filename_component(dir \"\${link}\" DIRECTORY)
  file(MAKE_DIRECTORY \"\${dir}\")
  file(CREATE_LINK \"${LUMARI_LINK_TARGET}\" \"\${link}\" SYMBOLIC)
  message(STATUS \"Installing: \${link} -> ${LUMARI_LINK_TARGET}\")")
# Option sets a user starts from: Open Options... begins in their folder.
install(FILES data/sets/DRAFT.INI data/sets/FINAL.INI data/sets/PRINT.INI DESTINATION ${CMAKE_INSTALL_DATADIR}/lumari)
install(FILES data/io.github.lumari.Lumari.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES data/io.github.lumari.Lumari.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES data/io.github.lumari.Lumari.mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
        RENAME io.github.lumari.Lumari.xml)
foreach(size 32 48 64 128 256)
  install(FILES src/res/art/lumari-${size}.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME io.github.lumari.Lumari.png)
endforeach()

# A Debian package: cpack -G DEB in the build folder, or `make package`.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lumari)
set(CPACK_PACKAGE_VENDOR "The Lumari developers")
set(CPACK_PACKAGE_CONTACT "The Lumari developers <lumari@users.noreply.github.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "every POV-Ray render option in one window")
set(CPACK_PACKAGE_DESCRIPTION "Lumari holds every POV-Ray render option in one dialog, turns them into a\nPOV-Ray command line on Render! and starts POV-Ray with it, remembering the\noptions. Its runner renders POV-Ray 2.0 command lines with POV-Ray 3.7.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
# The libraries come from shlibdeps; these are what no library link shows.
# A render shows what POV-Ray says in a terminal window: the system's x-terminal-emulator.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "povray, fonts-wine, fonts-dejavu-core, xterm | x-terminal-emulator")
# For renders on many machines (FARM.PIF).
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "openssh-client, slurm-client")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
