# Libraries of the ui, web, av and device stand-ins.
pkg_check_modules(ORVI_UI_LIBS REQUIRED IMPORTED_TARGET ${ORVI_PKG_UI})
pkg_check_modules(ORVI_AV_LIBS REQUIRED IMPORTED_TARGET ${ORVI_PKG_AV})
find_library(ORVI_GIF_LIB gif REQUIRED)
target_link_libraries(orvi_platform PUBLIC PkgConfig::ORVI_UI_LIBS PkgConfig::ORVI_AV_LIBS ${ORVI_GIF_LIB})
