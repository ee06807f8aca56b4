# Installation and packages.
#
#     cmake --install BUILD [--prefix DIR]   bin/quorvel, share/man/man1/quorvel.1,
#                                             share/quorvel/quorvel-blender.zip
#     cpack --config BUILD/CPackConfig.cmake  quorvel-VERSION-Linux.tar.gz and
#                                             quorvel_VERSION_ARCH.deb
#
# A Windows build puts quorvel.exe, LICENSE, README.md and the Blender
# add-on (with quorvel.exe in it) side by side in a .zip.
include(GNUInstallDirs)

if(WIN32)
  install(TARGETS quorvel RUNTIME DESTINATION .)
  install(FILES LICENSE README.md DESTINATION .)
  install(FILES ${PROJECT_BINARY_DIR}/quorvel-blender.zip DESTINATION .)
else()
  install(TARGETS quorvel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES man/quorvel.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES LICENSE README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
  # The Blender add-on, for Blender's Edit > Preferences > Add-ons > Install...
  install(FILES ${PROJECT_BINARY_DIR}/quorvel-blender.zip DESTINATION ${CMAKE_INSTALL_DATADIR}/quorvel)
endif()

set(QUORVEL_MAINTAINER "Quorvel developers <quorvel@example.org>"
    CACHE STRING "Maintainer named in the .deb package")

set(CPACK_PACKAGE_NAME quorvel)
set(CPACK_PACKAGE_VENDOR "the Quorvel developers")
set(CPACK_PACKAGE_CONTACT "${QUORVEL_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "converts a renderer's TRIANGLE files into raw triangle files")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "Quorvel reads the TRIANGLE file that a ray-tracing renderer writes for a\n"
  "tessellated scene, 24 numbers to a triangle, and writes the raw triangle\n"
  "file that modelling programs import: for each triangle one line of nine\n"
  "numbers, its three corners.\n"
  "A Blender add-on, /usr/share/quorvel/quorvel-blender.zip, imports these\n"
  "files in Blender through File > Import > TRIANGLE (.tri).")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR TGZ DEB)
endif()

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QUORVEL_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)  # Depends from the libraries linked

include(CPack)
