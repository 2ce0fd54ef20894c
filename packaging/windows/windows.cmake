# The Windows programs and what ships them.
#
# One wizard, two programs built from the same sources, as Windows tools that
# are both a window and a command have them:
#   zq-upgrade.exe  GUI subsystem: started from Explorer, the Start menu or a
#                   shortcut it shows the wizard and no console;
#   zq-upgrade.com  console subsystem: "zq-upgrade" typed in cmd or
#                   PowerShell runs it (both try .COM before .EXE), so that
#                   --console, --json, --list-ports and --help write into that
#                   console, the prompt waits for the program, and the exit
#                   status reaches %ERRORLEVEL% / $LASTEXITCODE.
# The release folder (bin/) holds the two programs only, stripped; their
# symbols are in symbols/ (gdb finds them through the programs' debug link).
# The build also makes the installer (package/zq-upgrade-VERSION-x64.msi,
# with wixl of Debian's msitools; packaging/windows/zq-upgrade.wxs.in) and
# the portable zip of the same two programs (package/zq-upgrade-VERSION-x64.zip).
set_target_properties(zq-upgrade PROPERTIES WIN32_EXECUTABLE ON)
add_executable(zq-upgrade-com app/main.cpp)
target_link_libraries(zq-upgrade-com PRIVATE zq_wizard zq_console zq_sim)
set_target_properties(zq-upgrade-com PROPERTIES OUTPUT_NAME zq-upgrade SUFFIX .com)

set(ZQ_WINDOWS_PROGRAM_VERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.0.0)
set(ZQ_SYMBOLS_DIR ${CMAKE_BINARY_DIR}/symbols)
find_program(ZQ_OBJCOPY NAMES ${ZQ_MINGW_TRIPLET}-objcopy REQUIRED)

foreach(program zq-upgrade zq-upgrade-com)
  if(program STREQUAL zq-upgrade)
    set(file_name zq-upgrade.exe)
  else()
    set(file_name zq-upgrade.com)
  endif()
  # Its version information: what Explorer's Details show.
  set(version_script ${CMAKE_BINARY_DIR}/packaging/${file_name}.version.rc)
  add_custom_command(OUTPUT ${version_script}
    COMMAND ${ZQ_RESOURCE_SCRIPT} --version-info ${version_script} ${ZQ_MAIN_IMAGE_FILE} ${file_name}
            ${ZQ_WINDOWS_PROGRAM_VERSION} ${ZQ_PUBLISHER} ${ZQ_PRODUCT_NAME} ${ZQ_DESCRIPTION}
    DEPENDS ${ZQ_RESOURCE_SCRIPT} ${ZQ_MAIN_IMAGE_FILE}
    COMMENT "Writing the version information of ${file_name}"
    VERBATIM)
  target_sources(${program} PRIVATE ${version_script})
  add_dependencies(${program} zq_res)

  # What ships is stripped; the symbols stay beside the build.
  add_custom_command(TARGET ${program} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory ${ZQ_SYMBOLS_DIR}
    COMMAND ${ZQ_OBJCOPY} --only-keep-debug $<TARGET_FILE:${program}> ${ZQ_SYMBOLS_DIR}/${file_name}.debug
    COMMAND ${ZQ_OBJCOPY} --strip-all --add-gnu-debuglink=${ZQ_SYMBOLS_DIR}/${file_name}.debug
            $<TARGET_FILE:${program}>
    COMMENT "Stripping ${file_name} (symbols in symbols/${file_name}.debug)"
    VERBATIM)
endforeach()

# The installer and the portable zip.
set(ZQ_PACKAGE_DIR ${CMAKE_BINARY_DIR}/package)
set(ZQ_PACKAGE_BASENAME zq-upgrade-${PROJECT_VERSION}-x64)
find_program(ZQ_WIXL wixl)
find_program(ZQ_MSIBUILD msibuild)
if(ZQ_WIXL AND ZQ_MSIBUILD)
  set(ZQ_INSTALLER_SOURCE ${CMAKE_BINARY_DIR}/packaging/zq-upgrade.wxs)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/zq-upgrade.wxs.in ${ZQ_INSTALLER_SOURCE} @ONLY)
  # The Start menu and the uninstall entry show the program's own icon.
  set(ZQ_INSTALLER_ICON ${CMAKE_BINARY_DIR}/res/zq-upgrade.ico)
  set(ZQ_INSTALLER ${ZQ_PACKAGE_DIR}/${ZQ_PACKAGE_BASENAME}.msi)
  add_custom_command(OUTPUT ${ZQ_INSTALLER}
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/make-msi.sh ${ZQ_INSTALLER} ${PROJECT_VERSION}.0
            $<TARGET_FILE_DIR:zq-upgrade> ${ZQ_INSTALLER_ICON} ${ZQ_INSTALLER_SOURCE}
    DEPENDS zq-upgrade zq-upgrade-com ${CMAKE_CURRENT_LIST_DIR}/make-msi.sh ${ZQ_INSTALLER_SOURCE}
            ${ZQ_INSTALLER_ICON}
    COMMENT "Making the installer ${ZQ_PACKAGE_BASENAME}.msi"
    VERBATIM)
else()
  message(STATUS "wixl or msibuild not found (msitools; scripts/windows.sh installs them): no installer is made")
  set(ZQ_INSTALLER "")
endif()
add_custom_command(OUTPUT ${ZQ_PACKAGE_DIR}/${ZQ_PACKAGE_BASENAME}.zip
  COMMAND ${CMAKE_COMMAND} -E make_directory ${ZQ_PACKAGE_DIR}
  COMMAND ${CMAKE_COMMAND} -E tar cf ${ZQ_PACKAGE_DIR}/${ZQ_PACKAGE_BASENAME}.zip --format=zip
          zq-upgrade.exe zq-upgrade.com
  WORKING_DIRECTORY $<TARGET_FILE_DIR:zq-upgrade>
  DEPENDS zq-upgrade zq-upgrade-com
  COMMENT "Making the portable zip ${ZQ_PACKAGE_BASENAME}.zip"
  VERBATIM)
add_custom_target(windows_packages ALL DEPENDS ${ZQ_INSTALLER} ${ZQ_PACKAGE_DIR}/${ZQ_PACKAGE_BASENAME}.zip)
