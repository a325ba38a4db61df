# SPDX-License-Identifier: LGPL-2.1-or-later
# Where an install puts things, relative to the prefix, so that `cmake --install --prefix P`,
# the Debian package (prefix /usr) and a copied prefix all have one layout:
#
#   P/bin/quobix-dump
#   P/include/quobix/HostApi/*.h, P/include/quobix/Host/Velk_Log/VelkLogHost.h
#   P/lib/<multiarch>/quobix/libQuobix.so, libVelk_Log.so        (the plug-in folder)
#   P/lib/<multiarch>/pkgconfig/quobix.pc
#   P/lib/<multiarch>/cmake/Quobix/QuobixConfig.cmake, QuobixConfigVersion.cmake
#   P/share/doc/quobix{,-dev,-tools}/copyright, changelog.gz, and the -dev package's
#   README.md.gz (the host guide); P/share/man/man1/quobix-dump.1.gz
#
# GNUInstallDirs picks lib/<multiarch> only when the prefix is /usr at configure time and plain
# lib otherwise; the prefix of an install or a package is chosen later, so a tree configured for
# /usr/local would package into /usr/lib/quobix. The multiarch folder is therefore the default
# for every prefix; -DCMAKE_INSTALL_LIBDIR=... still overrides it.
if(NOT DEFINED CMAKE_INSTALL_LIBDIR AND CMAKE_LIBRARY_ARCHITECTURE)
  set(CMAKE_INSTALL_LIBDIR "lib/${CMAKE_LIBRARY_ARCHITECTURE}" CACHE PATH
      "Object code libraries, relative to the prefix (lib/<multiarch> for any prefix)")
endif()
include(GNUInstallDirs)

set(QUOBIX_INSTALL_PLUGINSDIR "${CMAKE_INSTALL_LIBDIR}/quobix")
set(QUOBIX_INSTALL_PKGCONFIGDIR "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
set(QUOBIX_INSTALL_INCLUDEDIR "${CMAKE_INSTALL_INCLUDEDIR}/quobix")
set(QUOBIX_INSTALL_CMAKEDIR "${CMAKE_INSTALL_LIBDIR}/cmake/Quobix")
# Debian's places, one per package (GNUInstallDirs' DOCDIR takes the project's name).
set(QUOBIX_INSTALL_DOCROOT "${CMAKE_INSTALL_DATAROOTDIR}/doc")

# The path from one installed folder to another, for files that find their neighbours relative
# to themselves (quobix-dump finds the plug-in folder, quobix.pc the prefix), so that a copied
# or relocated prefix keeps working. Absolute install folders would defeat that and are refused.
function(quobix_install_relative out from to)
  if(IS_ABSOLUTE "${from}" OR IS_ABSOLUTE "${to}")
    message(FATAL_ERROR "install folders must be relative to the prefix (given ${from} and ${to})")
  endif()
  file(RELATIVE_PATH rel "/prefix/${from}" "/prefix/${to}")
  string(REGEX REPLACE "/$" "" rel "${rel}")
  if(rel STREQUAL "")
    set(rel ".")
  endif()
  set(${out} "${rel}" PARENT_SCOPE)
endfunction()
