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
#   bin/kelvanto, bin/kelvanto-sim, bin/kelvanto-check, bin/kelvanto-check-sim
#   lib/kelvanto/hw/libio.so, lib/kelvanto/sim/libio.so
#   share/applications/hu.kelvanto.Kelvanto.desktop, ...Kelvanto.Sim.desktop
#   share/icons/hicolor/48x48/apps/hu.kelvanto.Kelvanto.png
#   share/icons/hicolor/scalable/apps/hu.kelvanto.Kelvanto.svg
#   share/metainfo/hu.kelvanto.Kelvanto.metainfo.xml
#   share/man/man1/kelvanto.1.gz, kelvanto-sim.1.gz, kelvanto-check.1.gz, kelvanto-check-sim.1.gz
#   share/doc/kelvanto/copyright, changelog.gz, hardware.md  (CMAKE_INSTALL_DOCDIR)
#   lib/modules-load.d/kelvanto.conf

set(KELVANTO_LICENSE MIT)               # SPDX identifier, for AppStream and the copyright file
set(KELVANTO_RELEASE_DATE 2026-12-16)   # of release ${PROJECT_VERSION}
set(KELVANTO_CONTACT "Kelvanto developers <dev@kelvanto.hu>")
set(KELVANTO_COPYRIGHT "2026 Kelvanto")  # years and holder, for the copyright file
set(KELVANTO_COMPONENT kelvanto)

set(KELVANTO_PROGRAMS kelvanto kelvanto-sim kelvanto-check kelvanto-check-sim)
install(TARGETS ${KELVANTO_PROGRAMS}
    RUNTIME DESTINATION bin COMPONENT ${KELVANTO_COMPONENT})
# The port libraries need nothing of their own: no RUNPATH (the project-wide
# default would give them a meaningless $ORIGIN/../lib).
set_target_properties(io_hw io_sim PROPERTIES INSTALL_RPATH "")
# Each port library names the C library it runs on. The simulated one calls
# nothing of it but the __cxa_finalize of its start-up code, a weak reference
# that the linker's --as-needed does not count, so it would otherwise name no
# library at all and look statically linked. Named by its file, libc.so.6:
# -lc would go through the linker script libc.so, where --no-as-needed is
# not heeded.
foreach(library io_hw io_sim)
    target_link_libraries(${library} PRIVATE -Wl,--push-state,--no-as-needed -l:libc.so.6 -Wl,--pop-state)
endforeach()
# What is shipped binds every symbol at start, so that the whole GOT is
# read-only (full RELRO), as Debian's hardening asks of packaged binaries.
foreach(shipped ${KELVANTO_PROGRAMS} io_hw io_sim)
    target_link_options(${shipped} PRIVATE LINKER:-z,relro,-z,now)
endforeach()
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

# Who makes the program: AppStream 1.0 takes a <developer> element and calls
# <developer_name> deprecated; 0.16 (Debian 12) knows only <developer_name>.
# The metainfo is written for the AppStream of the release it is built on, so
# that the software centre there reads it and its validator passes it; with
# no appstreamcli to ask, for the current one.
set(KELVANTO_METAINFO_DEVELOPER "<developer id=\"hu.kelvanto\">\n    <name>Kelvanto developers</name>\n  </developer>")
find_program(APPSTREAMCLI appstreamcli)
if(APPSTREAMCLI)
    execute_process(COMMAND ${APPSTREAMCLI} --version OUTPUT_VARIABLE appstream_version ERROR_QUIET)
    string(REGEX MATCH "([0-9]+)\\.([0-9]+)" appstream_version "${appstream_version}")
    if(appstream_version AND appstream_version VERSION_LESS 1.0)
        set(KELVANTO_METAINFO_DEVELOPER "<developer_name>Kelvanto developers</developer_name>")
    endif()
endif()
configure_file(packaging/${KELVANTO_APP_ID}.metainfo.xml.in
    ${CMAKE_BINARY_DIR}/packaging/${KELVANTO_APP_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/packaging/${KELVANTO_APP_ID}.metainfo.xml
    DESTINATION share/metainfo COMPONENT ${KELVANTO_COMPONENT})

configure_file(packaging/copyright.in ${CMAKE_BINARY_DIR}/packaging/copyright @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/packaging/copyright
    DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT ${KELVANTO_COMPONENT})
# The set-up guide for real ports; the program's start-up message and the
# hardware library's standard error name this copy (KELVANTO_GUIDE_PATH), so
# it stays uncompressed.
install(FILES docs/hardware.md
    DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT ${KELVANTO_COMPONENT})

# ppdev at every boot, so that a member of group lp reaches the ports with no
# further set-up. systemd reads lib/modules-load.d under /usr and /usr/local.
install(FILES packaging/modules-load.conf
    DESTINATION lib/modules-load.d RENAME kelvanto.conf COMPONENT ${KELVANTO_COMPONENT})

# The manual pages (scdoc sources) and the changelog, made by the build and
# compressed as Debian expects; installing takes them as they are.
find_program(KELVANTO_SCDOC scdoc)
if(NOT KELVANTO_SCDOC)
    message(FATAL_ERROR "scdoc is missing (Debian package scdoc): it makes the manual pages. "
        "scripts/setup.sh installs it.")
endif()
set(docs ${CMAKE_BINARY_DIR}/packaging)
set(doc_script ${CMAKE_SOURCE_DIR}/cmake/DocFile.cmake)
# Rewritten only when the version or date changes, so that the pages are
# made again then.
file(CONFIGURE OUTPUT ${docs}/release.txt CONTENT "${PROJECT_VERSION} ${KELVANTO_RELEASE_DATE}\n")
set(pages)
foreach(program ${KELVANTO_PROGRAMS})
    set(source ${CMAKE_SOURCE_DIR}/packaging/man/${program}.1.scd)
    add_custom_command(OUTPUT ${docs}/${program}.1.gz
        COMMAND ${CMAKE_COMMAND} -DINPUT=${source} -DOUTPUT=${docs}/${program}.1.gz
            -DSCDOC=${KELVANTO_SCDOC} -DVERSION=${PROJECT_VERSION}
            -DDATE=${KELVANTO_RELEASE_DATE} -P ${doc_script}
        DEPENDS ${source} ${doc_script} ${docs}/release.txt
        COMMENT "Manual page ${program}(1)")
    list(APPEND pages ${docs}/${program}.1.gz)
endforeach()
add_custom_command(OUTPUT ${docs}/changelog.gz
    COMMAND ${CMAKE_COMMAND} -DINPUT=${CMAKE_SOURCE_DIR}/packaging/changelog
        -DOUTPUT=${docs}/changelog.gz -P ${doc_script}
    DEPENDS ${CMAKE_SOURCE_DIR}/packaging/changelog ${doc_script}
    COMMENT "Compressed changelog")
add_custom_target(kelvanto_docs ALL DEPENDS ${pages} ${docs}/changelog.gz)
install(FILES ${pages} DESTINATION share/man/man1 COMPONENT ${KELVANTO_COMPONENT})
install(FILES ${docs}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT ${KELVANTO_COMPONENT})

# Installing and packaging take what is built and build nothing themselves:
# the package must not wait for (or fail on) the tests' programs.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

# The programs name their guide under the prefix the build was configured
# for; installed elsewhere (--prefix), they name a file that is not there.
install(CODE "set(kelvanto_built_prefix \"${CMAKE_INSTALL_PREFIX}\")" COMPONENT ${KELVANTO_COMPONENT})
install(CODE [[
if(NOT CMAKE_INSTALL_PREFIX STREQUAL kelvanto_built_prefix)
    message(WARNING "Installing into ${CMAKE_INSTALL_PREFIX}, but the build is configured for "
        "${kelvanto_built_prefix}: the programs' messages name the guide there. Configure with "
        "-DCMAKE_INSTALL_PREFIX=${CMAKE_INSTALL_PREFIX} for this prefix.")
endif()
]] COMPONENT ${KELVANTO_COMPONENT})

# A stripped install (the package) also drops the sections that only name
# the compiler, as Debian's own dh_strip does.
install(CODE "set(kelvanto_strip \"${CMAKE_STRIP}\")" COMPONENT ${KELVANTO_COMPONENT})
install(CODE "set(kelvanto_programs \"${KELVANTO_PROGRAMS}\")" COMPONENT ${KELVANTO_COMPONENT})
install(CODE [[
if(CMAKE_INSTALL_DO_STRIP)
    list(TRANSFORM kelvanto_programs PREPEND bin/)
    foreach(binary ${kelvanto_programs} lib/kelvanto/hw/libio.so lib/kelvanto/sim/libio.so)
        execute_process(COMMAND ${kelvanto_strip} --remove-section=.comment --remove-section=.note
            "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${binary}" COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
endif()
]] COMPONENT ${KELVANTO_COMPONENT})

# ---- the Debian package: kelvanto_<version>_<arch>.deb ----
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kelvanto)
set(CPACK_PACKAGE_VENDOR "Kelvanto developers")
set(CPACK_PACKAGE_CONTACT "${KELVANTO_CONTACT}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")   # all four parts: 1.0.0.0
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_INSTALL_DIRECTORY kelvanto)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The programs name files by the prefix the build was configured for (see
# InstallPaths.h): a package for /usr comes only from a build for /usr.
set(CPACK_KELVANTO_BUILT_PREFIX "${CMAKE_INSTALL_PREFIX}")
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_SOURCE_DIR}/cmake/PackagePrefix.cmake)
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
no hardware. From the command line, kelvanto-check lists the ports and
whether this user can use them, and tests a port with a loopback plug, with
a verdict per wire and an exit status for scripts.")
# The dependencies come from the programs' libraries (Qt 6, libc, libstdc++);
# the private libio.so is found through the programs' RUNPATH in the package.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
    usr/${KELVANTO_PRIVATE_LIBDIR}/hw usr/${KELVANTO_PRIVATE_LIBDIR}/sim)
# The Tahoma font gives the window the text widths it was laid out with. Qt's
# Wayland platform plugin lets the program run as a native client of a
# Wayland session; without it Qt aborts where there is no X server either.
# The PCI ID database names the card behind a port in kelvanto-check ports.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-wine, qt6-wayland, pci.ids")
# Loads ppdev at installation too, not only from the next boot on.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/packaging/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
