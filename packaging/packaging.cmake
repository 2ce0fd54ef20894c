# Installation and the Debian package.
#
# `cmake --install build` puts the two programs into bin, the desktop entry
# and the icon (hicolor, PNG and SVG) into share, a manual page for each
# program into share/man/man1, and the udev rule that keeps the modem
# manager away from the testers' adapters into ZQ_UDEV_RULES_DIR.
# `cpack -G DEB` (in the build folder) makes a .deb of the same files for
# /usr; its dependencies come from the programs' libraries (dpkg-shlibdeps).
include(GNUInstallDirs)

set(ZQ_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})
# Relative to the prefix: /usr/lib/udev/rules.d in the package. udev does not
# read /usr/local/lib/udev/rules.d: an install into /usr/local wants
# -DZQ_UDEV_RULES_DIR=/etc/udev/rules.d.
set(ZQ_UDEV_RULES_DIR "lib/udev/rules.d" CACHE STRING "Where the udev rule is installed")

install(TARGETS zq-upgrade zq-tester-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${ZQ_PACKAGING_DIR}/zq-upgrade.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${ZQ_PACKAGING_DIR}/icons/zq-upgrade.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/32x32/apps)
install(FILES ${ZQ_PACKAGING_DIR}/icons/zq-upgrade.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# Manual pages are installed compressed, as Debian has them (-n: no name or
# time in the header, so the same page gives the same bytes).
set(ZQ_MAN_PAGES)
foreach(page zq-upgrade.1 zq-tester-sim.1)
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/man/${page}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND gzip -9 -n -c ${ZQ_PACKAGING_DIR}/man/${page} > ${CMAKE_BINARY_DIR}/man/${page}.gz
    DEPENDS ${ZQ_PACKAGING_DIR}/man/${page}
    COMMENT "Compressing the manual page ${page}"
    VERBATIM)
  list(APPEND ZQ_MAN_PAGES ${CMAKE_BINARY_DIR}/man/${page}.gz)
endforeach()
add_custom_target(zq_man_pages ALL DEPENDS ${ZQ_MAN_PAGES})
install(FILES ${ZQ_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
if(EXISTS ${ZQ_PACKAGING_DIR}/60-zq-upgrade.rules)
  install(FILES ${ZQ_PACKAGING_DIR}/60-zq-upgrade.rules DESTINATION ${ZQ_UDEV_RULES_DIR})
endif()

set(CPACK_PACKAGE_NAME zq-upgrade)
set(CPACK_PACKAGE_VENDOR "${ZQ_PUBLISHER}")
set(CPACK_PACKAGE_CONTACT "ZQ Upgrade Wizard developers <root@localhost>"
    CACHE STRING "Maintainer of the Debian package (name <address>)")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Firmware upgrade wizard for ZQ Series testers")
set(CPACK_PACKAGE_DESCRIPTION
    "Installs the firmware built into the program on a ZQ Series tester over a serial port: "
    "a wizard of three pages (port, tester identification, upgrade), shown on a display or run "
    "in the terminal, with a simulated tester (zq-tester-sim) for trying it without one.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The toolkit loads its platform plugins at run time, which dpkg-shlibdeps
# cannot see. The two the program needs (xcb for a display, offscreen for the
# terminal) come with libqt6gui6, a dependency already; linuxfb, eglfs and vnc
# (QT_QPA_PLATFORM) and the input plugins come with qt6-qpa-plugins, Wayland
# with qt6-wayland (without it X11 through XWayland is used).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-qpa-plugins, hicolor-icon-theme")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "qt6-wayland")
include(CPack)
