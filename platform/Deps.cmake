# Libraries of the ui, web, av and device stand-ins.
pkg_check_modules(ORVI_UI_LIBS REQUIRED IMPORTED_TARGET ${ORVI_PKG_UI})
find_library(ORVI_GIF_LIB gif REQUIRED)
target_link_libraries(orvi_platform PUBLIC PkgConfig::ORVI_UI_LIBS ${ORVI_GIF_LIB})

# FFmpeg is loaded at run time by the processes that use it (av/FfmpegLibraries.h), so nothing links
# its libraries: linked, they and their dependencies (71 of a test executable's 154 shared
# libraries) were mapped and relocated at every start of every program. The code compiles against
# its headers, whose major versions name the libraries it loads.
pkg_check_modules(ORVI_AV_LIBS REQUIRED ${ORVI_PKG_AV})
target_include_directories(orvi_platform SYSTEM PUBLIC "$<BUILD_INTERFACE:${ORVI_AV_LIBS_INCLUDE_DIRS}>")
target_compile_options(orvi_platform PRIVATE ${ORVI_AV_LIBS_CFLAGS_OTHER})
target_link_libraries(orvi_platform PUBLIC ${CMAKE_DL_LIBS})
