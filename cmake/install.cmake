# SPDX-License-Identifier: GPL-3.0-or-later
# The installed tree. Lumari, the runner, POV.PIF and the help file share a private folder, so
# that Lumari finds POV.PIF, and POV.PIF the runner, beside the running program; the command
# `lumari` is a link to it.
set(LUMARI_PRIVATE_DIR ${CMAKE_INSTALL_LIBDIR}/lumari)

install(TARGETS povrun RUNTIME DESTINATION ${LUMARI_PRIVATE_DIR})
install(FILES src/res/POV.PIF src/res/LUMARI.HLP DESTINATION ${LUMARI_PRIVATE_DIR})
install(TARGETS lumari-compose RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES man/lumari.1 man/lumari-compose.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

if(LUMARI_WITH_QT)
  install(TARGETS lumari RUNTIME DESTINATION ${LUMARI_PRIVATE_DIR})
  # Relative, so that it holds under any prefix and DESTDIR.
  file(RELATIVE_PATH LUMARI_LINK_TARGET /p/${CMAKE_INSTALL_BINDIR} /p/${LUMARI_PRIVATE_DIR}/lumari)
  install(CODE "
    set(link \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/lumari\")
    get_filename_component(dir \"\${link}\" DIRECTORY)
    file(MAKE_DIRECTORY \"\${dir}\")
    file(CREATE_LINK \"${LUMARI_LINK_TARGET}\" \"\${link}\" SYMBOLIC)
    message(STATUS \"Installing: \${link} -> ${LUMARI_LINK_TARGET}\")")
  install(FILES data/io.github.lumari.Lumari.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES data/io.github.lumari.Lumari.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  foreach(size 32 128)
    install(FILES src/res/art/lumari-${size}.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME io.github.lumari.Lumari.png)
  endforeach()
endif()

# A Debian package: cpack -G DEB in the build folder, or `make package`.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lumari)
set(CPACK_PACKAGE_VENDOR "The Lumari developers")
set(CPACK_PACKAGE_CONTACT "The Lumari developers <lumari@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "every POV-Ray render option in one window")
set(CPACK_PACKAGE_DESCRIPTION "Lumari holds every POV-Ray render option in one dialog, turns them into a POV-Ray\ncommand line on Render! and starts POV-Ray with it, remembering the options.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "povray, libqt6widgets6 (>= 6.4), libqt6gui6 (>= 6.4), libqt6core6 (>= 6.4), fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xterm")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
