# Installation and packaging: the two programs, their port libraries in a
# private folder, the desktop entries, the icon in the hicolor theme, the
# AppStream metadata, and a Debian package built by CPack.
#
# Everything is installed as the component "kelvanto", and the package is made
# of that component alone, so that nothing else (the tests, the fake port
# library) can ever end up in it.
#
# Layout under the prefix (the programs find their library through the
# RUNPATH $ORIGIN/../lib/kelvanto/<flavour>, so it must stay exactly so):
#   bin/kelvanto, bin/kelvanto-sim
#   lib/kelvanto/hw/libio.so, lib/kelvanto/sim/libio.so
#   share/applications/hu.kelvanto.Kelvanto.desktop, ...Kelvanto.Sim.desktop
#   share/icons/hicolor/48x48/apps/hu.kelvanto.Kelvanto.png
#   share/icons/hicolor/scalable/apps/hu.kelvanto.Kelvanto.svg
#   share/metainfo/hu.kelvanto.Kelvanto.metainfo.xml
#   share/doc/kelvanto/copyright

set(KELVANTO_LICENSE MIT)               # SPDX identifier, for AppStream and the copyright file
set(KELVANTO_RELEASE_DATE 2026-12-16)   # of release ${PROJECT_VERSION}
set(KELVANTO_CONTACT "Kelvanto developers <dev@kelvanto.hu>")
set(KELVANTO_COMPONENT kelvanto)

install(TARGETS kelvanto kelvanto-sim
    RUNTIME DESTINATION bin COMPONENT ${KELVANTO_COMPONENT})
# The port libraries need nothing of their own: no RUNPATH (the project-wide
# default would give them a meaningless $ORIGIN/../lib).
set_target_properties(io_hw io_sim PROPERTIES INSTALL_RPATH "")
install(TARGETS io_hw
    LIBRARY DESTINATION ${KELVANTO_PRIVATE_LIBDIR}/hw COMPONENT ${KELVANTO_COMPONENT})
install(TARGETS io_sim
    LIBRARY DESTINATION ${KELVANTO_PRIVATE_LIBDIR}/sim COMPONENT ${KELVANTO_COMPONENT})

install(FILES
        packaging/${KELVANTO_APP_ID}.desktop
        packaging/${KELVANTO_APP_ID}.Sim.desktop
    DESTINATION share/applications COMPONENT ${KELVANTO_COMPONENT})
install(FILES res/kelvanto.png
    DESTINATION share/icons/hicolor/48x48/apps
    RENAME ${KELVANTO_APP_ID}.png COMPONENT ${KELVANTO_COMPONENT})
install(FILES res/kelvanto.svg
    DESTINATION share/icons/hicolor/scalable/apps
    RENAME ${KELVANTO_APP_ID}.svg COMPONENT ${KELVANTO_COMPONENT})

configure_file(packaging/${KELVANTO_APP_ID}.metainfo.xml.in
    ${CMAKE_BINARY_DIR}/packaging/${KELVANTO_APP_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/packaging/${KELVANTO_APP_ID}.metainfo.xml
    DESTINATION share/metainfo COMPONENT ${KELVANTO_COMPONENT})

configure_file(packaging/copyright.in ${CMAKE_BINARY_DIR}/packaging/copyright @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/packaging/copyright
    DESTINATION share/doc/kelvanto COMPONENT ${KELVANTO_COMPONENT})

# Installing and packaging take what is built and build nothing themselves:
# the package must not wait for (or fail on) the tests' programs.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

# ---- the Debian package: kelvanto_<version>_<arch>.deb ----
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kelvanto)
set(CPACK_PACKAGE_VENDOR "Kelvanto developers")
set(CPACK_PACKAGE_CONTACT "${KELVANTO_CONTACT}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")   # all four parts: 1.0.0.0
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_INSTALL_DIRECTORY kelvanto)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Only the component above, whatever else the build tree may install.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};${KELVANTO_COMPONENT};/")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KELVANTO_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${PROJECT_HOMEPAGE_URL}")
# The long description; CPack puts the summary above it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Kelvanto shows the Data, Status and Command registers of a PC parallel port
as hexadecimal fields and as single bits over a picture of the port's
connector, watches the Status register live, and writes the Data and Command
registers. Two programs: kelvanto drives the real ports (through the
kernel's /dev/parportN devices, for members of the lp group, or with root
rights); kelvanto-sim works on simulated ports with a loopback plug and needs
no hardware.")
# The dependencies come from the programs' libraries (Qt 6, libc, libstdc++);
# the private libio.so is found through the programs' RUNPATH in the package.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
    usr/${KELVANTO_PRIVATE_LIBDIR}/hw usr/${KELVANTO_PRIVATE_LIBDIR}/sim)
# The Tahoma font gives the window the text widths it was laid out with.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS fonts-wine)

include(CPack)
