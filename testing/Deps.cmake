# Libraries of the loopback services: Debian's cpp-httplib (compiled library; its pkg-config file
# carries the feature macros the library was built with, which must match ours).
pkg_check_modules(ORVI_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
target_link_libraries(orvi_testing PRIVATE PkgConfig::ORVI_HTTPLIB)
# The loopback signalling server speaks KCP through the SDK's own session layer.
if(TARGET orvi_realtime)
  target_link_libraries(orvi_testing PUBLIC orvi_realtime)
endif()
