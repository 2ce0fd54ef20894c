# Which sources build where.
#
# The program's code: a folder's own files build for both systems (standard
# C++ only); its backends live in subfolders, each built for one system:
#   qt/     Qt Widgets and Qt's event loop            (Linux)
#   posix/  termios, udev, /proc, /sys, POSIX files   (Linux)
#   win32/  the Win32 API                             (Windows)
# zq_backend_sources(<list variable> <folder>) sets the variable to the
# folder's own .cpp files and those of the backend subfolders of the system
# being built for.
#
# The tests are one folder a kind (unit/, pages/, ...), so there the file's
# name says where it builds: *_posix_test.cpp, *_qt_test.cpp and
# *_linux_test.cpp (and support/*_posix.cpp) on Linux, *_win32_test.cpp (and
# support/*_win32.cpp) on Windows; zq_test_sources(<list variable>) drops the
# other system's files from a list.
if(WIN32)
  set(ZQ_BACKEND_FOLDERS win32)
else()
  set(ZQ_BACKEND_FOLDERS qt posix)
endif()

function(zq_backend_sources variable folder)
  file(GLOB sources CONFIGURE_DEPENDS ${folder}/*.cpp)
  foreach(backend IN LISTS ZQ_BACKEND_FOLDERS)
    file(GLOB backend_sources CONFIGURE_DEPENDS ${folder}/${backend}/*.cpp)
    list(APPEND sources ${backend_sources})
  endforeach()
  set(${variable} ${sources} PARENT_SCOPE)
endfunction()

function(zq_test_sources variable)
  set(sources ${${variable}})
  if(WIN32)
    list(FILTER sources EXCLUDE REGEX "_(qt|posix|linux)(_test)?\\.cpp$")
  else()
    list(FILTER sources EXCLUDE REGEX "_win32(_test)?\\.cpp$")
  endif()
  set(${variable} ${sources} PARENT_SCOPE)
endfunction()
