# Which source files build where, by their names:
# - Linux only: qt_*.cpp, *_qt.cpp, *_posix.cpp, *_udev.cpp, *_linux.cpp
#   (and their tests, *_posix_test.cpp, *_qt_test.cpp, *_linux_test.cpp);
# - Windows only: *_win32.cpp, *_win32_test.cpp, and everything under
#   platform/win32/;
# - every other file builds on both (standard C++ only).
set(ZQ_LINUX_ONLY_SOURCES_REGEX "/(qt_[^/]*|[^/]*_(qt|posix|udev|linux)(_test)?)\\.cpp$")
set(ZQ_WIN32_ONLY_SOURCES_REGEX "(/win32/.*|_win32(_test)?\\.cpp)$")

# zq_platform_sources(<list variable>): drops the files of the other platform.
function(zq_platform_sources variable)
  set(sources ${${variable}})
  if(WIN32)
    list(FILTER sources EXCLUDE REGEX "${ZQ_LINUX_ONLY_SOURCES_REGEX}")
  else()
    list(FILTER sources EXCLUDE REGEX "${ZQ_WIN32_ONLY_SOURCES_REGEX}")
  endif()
  set(${variable} ${sources} PARENT_SCOPE)
endfunction()
