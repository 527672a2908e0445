# SPDX-License-Identifier: GPL-3.0-or-later
# Installation in the freedesktop places under the GNU directories, and the Debian package
# (scripts/package-deb.sh). The desktop entry, the icon and the metadata are named by the
# desktop id that the editor gives the desktop (kDesktopId in app/VersionInfo.h).
set(VL_DESKTOP_ID org.vermilux.Vermilux)
set(VL_ICON_SIZES 16 22 24 32 48 64 128 256)

install(TARGETS vermilux-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
set(man_pages vermilux-cli.1)

if(VL_GUI)
  install(TARGETS vermilux RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  list(APPEND man_pages vermilux.1)
  install(FILES resources/desktop/${VL_DESKTOP_ID}.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES resources/desktop/${VL_DESKTOP_ID}.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  set(icon_dir ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
  install(FILES resources/icons/vermilux.svg DESTINATION ${icon_dir}/scalable/apps
          RENAME ${VL_DESKTOP_ID}.svg)
  foreach(size IN LISTS VL_ICON_SIZES)
    install(FILES resources/icons/vermilux-${size}.png DESTINATION ${icon_dir}/${size}x${size}/apps
            RENAME ${VL_DESKTOP_ID}.png)
  endforeach()
endif()

# Manual pages are installed compressed, as Debian has them.
set(man_outputs)
foreach(page IN LISTS man_pages)
  set(out ${PROJECT_BINARY_DIR}/man/${page}.gz)
  add_custom_command(OUTPUT ${out}
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
                     COMMAND gzip -9 -n -c ${PROJECT_SOURCE_DIR}/docs/man/${page} > ${out}
                     DEPENDS ${PROJECT_SOURCE_DIR}/docs/man/${page}
                     VERBATIM)
  list(APPEND man_outputs ${out})
endforeach()
add_custom_target(vl_man_pages ALL DEPENDS ${man_outputs})
install(FILES ${man_outputs} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The licence as Debian keeps it: the machine-readable copyright file in the package's own
# documentation directory.
install(FILES resources/package/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vermilux)

set(CPACK_GENERATOR DEB)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_NAME vermilux)
set(CPACK_PACKAGE_VENDOR "The Vermilux developers")
set(CPACK_PACKAGE_CONTACT "The Vermilux developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "picture editor with a built-in picture browser")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Vermilux opens Windows bitmap, JPEG, GIF and PNG pictures, lets you draw on them, transform
and colour-adjust them with live previews, undo, copy through a ten-item clipboard and
print, and browses whole directories as cached thumbnails. The package also holds
vermilux-cli, which converts and transforms pictures from the shell.")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)
