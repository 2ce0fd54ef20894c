# A folder of real firmware files (ZQ_FIRMWARE_DIR) without one of the Hipot
# images, 134.hex or 136.hex, stops the configure with a message that names
# the missing file.
#
# Run: cmake -DSOURCE_DIR=<the project> -DWORK_DIR=<a scratch folder> -P firmware_folder_test.cmake
foreach(missing 134 136)
  set(folder ${WORK_DIR}/without-${missing})
  file(REMOVE_RECURSE ${folder})
  file(MAKE_DIRECTORY ${folder})
  # The configure looks only at which files are there (their contents are
  # checked when the package is built).
  foreach(file 130.srec 131.srec 132.txt 134.hex 136.hex)
    if(NOT file STREQUAL "${missing}.hex")
      file(WRITE ${folder}/${file} "")
    endif()
  endforeach()
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${folder}/build -G Ninja -DZQ_FIRMWARE_DIR=${folder}
    RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE errors)
  if(result EQUAL 0)
    message(FATAL_ERROR "the configure with a firmware folder without ${missing}.hex went through")
  endif()
  # CMake wraps its messages at word ends, wherever the folder's path puts them.
  string(REGEX REPLACE "[ \t\r\n]+" " " errors "${errors}")
  if(NOT errors MATCHES "has no ${missing}\\.hex")
    message(FATAL_ERROR "the configure failed, but does not name ${missing}.hex:\n${errors}")
  endif()
  file(REMOVE_RECURSE ${folder})
endforeach()
