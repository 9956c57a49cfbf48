# Installing and the Debian package (cpack -G DEB in the build directory).
# Man pages and the changelog go in gzip-compressed, as Debian Policy asks;
# the package's documentation speaks of the installed programs.
include(GNUInstallDirs)

set(FLEETWATCH_MAINTAINER_DEFAULT "fleetwatch developers <fleetwatch-developers@example.org>")
if(DEFINED ENV{DEBFULLNAME} AND DEFINED ENV{DEBEMAIL})
  set(FLEETWATCH_MAINTAINER_DEFAULT "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
endif()
set(FLEETWATCH_MAINTAINER "${FLEETWATCH_MAINTAINER_DEFAULT}" CACHE STRING
  "Maintainer of the Debian package, as Name <address>")
set(FLEETWATCH_DEB_RELEASE 1 CACHE STRING "Debian revision of the package")
set(FLEETWATCH_DEB_VERSION "${PROJECT_VERSION}-${FLEETWATCH_DEB_RELEASE}")

find_program(GZIP_PROGRAM gzip REQUIRED)
set(packaging_out ${CMAKE_BINARY_DIR}/packaging)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${packaging_out}/changelog.Debian @ONLY)
set(compressed_docs)
foreach(source man/fleetwatch.1 man/fleetdata.1 ${packaging_out}/changelog.Debian)
  get_filename_component(name ${source} NAME)
  get_filename_component(path ${source} ABSOLUTE BASE_DIR ${PROJECT_SOURCE_DIR})
  # -n: no name or time stamp in the file, so a rebuild gives the same bytes.
  add_custom_command(OUTPUT ${packaging_out}/${name}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${path} ${packaging_out}/${name}
    COMMAND ${GZIP_PROGRAM} -9nf ${packaging_out}/${name}
    DEPENDS ${path} VERBATIM)
  list(APPEND compressed_docs ${packaging_out}/${name}.gz)
endforeach()
add_custom_target(compressed_docs ALL DEPENDS ${compressed_docs})

install(TARGETS fleetwatch fleetdata RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${packaging_out}/fleetwatch.1.gz ${packaging_out}/fleetdata.1.gz
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES packaging/README packaging/copyright ${packaging_out}/changelog.Debian.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_PACKAGE_NAME fleetwatch)
set(CPACK_PACKAGE_VENDOR "fleetwatch developers")
set(CPACK_PACKAGE_CONTACT "${FLEETWATCH_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${FLEETWATCH_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "text-mode watcher of a vehicle fleet's overdue deadlines")
set(CPACK_PACKAGE_DESCRIPTION "fleetwatch reads a fleet's vehicle list and deadline files from the
current folder and shows a notice for every deadline that is due or past,
on an 80 x 25 text screen in German; it can print a report through CUPS.
fleetdata shows fleet folders and writes test fleets from CSV.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY fleetwatch)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${FLEETWATCH_DEB_RELEASE})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps derives the dependencies of the linked libraries (libc6,
# libstdc++6) from the binaries; without it the list is given by hand.
# libcups2 is loaded at run time, so no tool sees it: it is always named here.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcups2 (>= 2.4)")
find_program(DPKG_SHLIBDEPS_PROGRAM dpkg-shlibdeps)
if(DPKG_SHLIBDEPS_PROGRAM)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", libc6 (>= 2.34), libstdc++6 (>= 12), libgcc-s1")
endif()
# Printing needs a print server; lpstat and lpoptions tell why a queue is not ready.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "cups-client")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "cups")
set(CPACK_GENERATOR DEB)
include(CPack)
