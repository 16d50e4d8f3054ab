# orvi_client: the client foundation, the view kit, the live classroom and the app's screens
# (foundation/, ui/, live/, app/). They call each other, so they share one library; their
# folders stay apart. Sources are globbed; tests live in <layer>/tests/, one executable per layer.

orvi_glob_sources(client_sources foundation ui live app)
if(client_sources)
  add_library(orvi_client STATIC ${client_sources})
  orvi_module(orvi_client)
  orvi_use_pch(orvi_client)
  # ICU (regular expressions, grapheme clusters, date formats, the Chinese calendar) and OpenSSL
  # (MD5) for the client foundation's tools.
  pkg_check_modules(ORVI_ICU REQUIRED IMPORTED_TARGET ${ORVI_PKG_ICU})
  target_link_libraries(orvi_client PUBLIC orvi_realtime PkgConfig::ORVI_ICU OpenSSL::Crypto)
  # The view tests' snapshot helper, shared by the view kit's, the live library's and the app's tests.
  if(ORVI_BUILD_TESTS)
    add_library(orvi_view_snapshot STATIC ${PROJECT_SOURCE_DIR}/ui/tests/ViewSnapshot.cpp)
    orvi_module(orvi_view_snapshot)
    target_link_libraries(orvi_view_snapshot PUBLIC orvi_platform)
  endif()
  foreach(layer foundation ui live app)
    file(GLOB_RECURSE layer_tests CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${layer}/tests/*.cpp)
    list(FILTER layer_tests EXCLUDE REGEX "/ui/tests/ViewSnapshot.cpp$")
    # tests/serial/: tests that need the whole machine (CPU load) run alone.
    set(serial_tests ${layer_tests})
    list(FILTER layer_tests EXCLUDE REGEX "/tests/serial/")
    list(FILTER serial_tests INCLUDE REGEX "/tests/serial/")
    if(layer_tests)
      orvi_add_gtest(${layer}_tests SOURCES ${layer_tests} LIBS orvi_client orvi_testing orvi_view_snapshot)
    endif()
    if(serial_tests)
      orvi_add_gtest(${layer}_serial_tests SERIAL SOURCES ${serial_tests} LIBS orvi_client orvi_testing orvi_view_snapshot)
    endif()
  endforeach()
endif()
