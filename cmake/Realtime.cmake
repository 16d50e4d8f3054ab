# orvi_rtc (media/rtc: our WebRTC subset) and orvi_realtime (sdk/ and the rest of media/).
# Sources are globbed so module owners add files without editing this list; tests live in
# <layer>/tests/ (and <layer>/rtc/tests/), one executable per layer.

function(orvi_glob_sources out)
  set(result)
  foreach(dir ${ARGN})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${dir}/*.cpp ${PROJECT_SOURCE_DIR}/${dir}/*.c)
    list(APPEND result ${found})
  endforeach()
  # Test and fuzz sources, and the executables of the top-level tools/ (foundation/tools and
  # live/tools are library code).
  list(FILTER result EXCLUDE REGEX "/tests/|/fuzz/|^${PROJECT_SOURCE_DIR}/tools/")
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# Debian's codec and media libraries.
pkg_check_modules(ORVI_MEDIA_LIBS IMPORTED_TARGET ${ORVI_PKG_MEDIA})
find_library(ORVI_LIBYUV yuv)

orvi_glob_sources(rtc_sources media/rtc)
if(rtc_sources)
  add_library(orvi_rtc STATIC ${rtc_sources})
  orvi_module(orvi_rtc)
  orvi_use_pch(orvi_rtc)
  target_link_libraries(orvi_rtc PUBLIC orvi_platform PkgConfig::ORVI_MEDIA_LIBS ${ORVI_LIBYUV})
  file(GLOB rtc_tests CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/media/rtc/tests/*.cpp)
  orvi_add_gtest(rtc_tests SOURCES ${rtc_tests} LIBS orvi_rtc orvi_test_support)
endif()

orvi_glob_sources(realtime_sources sdk media)
list(FILTER realtime_sources EXCLUDE REGEX "/media/rtc/")
if(realtime_sources)
  add_library(orvi_realtime STATIC ${realtime_sources})
  orvi_module(orvi_realtime)
  orvi_use_pch(orvi_realtime)
  target_link_libraries(orvi_realtime PUBLIC orvi_platform PkgConfig::ORVI_MEDIA_LIBS ${ORVI_LIBYUV})
  if(TARGET orvi_rtc)
    target_link_libraries(orvi_realtime PUBLIC orvi_rtc)
  endif()
  foreach(layer sdk media)
    file(GLOB layer_tests CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${layer}/tests/*.cpp)
    orvi_add_gtest(${layer}_tests SOURCES ${layer_tests} LIBS orvi_realtime orvi_testing)
    # tests/serial/: real-time end-to-end tests (media through the loopback server) that run alone,
    # so a loaded machine does not starve their sockets and playout.
    file(GLOB serial_tests CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${layer}/tests/serial/*.cpp)
    orvi_add_gtest(${layer}_serial_tests SERIAL SOURCES ${serial_tests} LIBS orvi_realtime orvi_testing)
  endforeach()
endif()
