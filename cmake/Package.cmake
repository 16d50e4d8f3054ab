# The libraries as a package: alias targets for projects that add this repository with
# add_subdirectory(), and an installed export set with a package config for find_package(orvi).

foreach(lib platform rtc realtime client)
  add_library(orvi::${lib} ALIAS orvi_${lib})
  set_target_properties(orvi_${lib} PROPERTIES EXPORT_NAME ${lib})
endforeach()

if(NOT ORVI_INSTALL)
  return()
endif()

include(CMakePackageConfigHelpers)
set(ORVI_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/orvi)

install(TARGETS orvi_platform orvi_rtc orvi_realtime orvi_client EXPORT orviTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(EXPORT orviTargets NAMESPACE orvi:: DESTINATION ${ORVI_CMAKE_DIR})
# Headers keep their paths from the repository root, as the code includes them.
foreach(dir platform media sdk foundation ui live app)
  if(EXISTS ${PROJECT_SOURCE_DIR}/${dir})
    install(DIRECTORY ${dir} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/orvi
            FILES_MATCHING PATTERN "*.h" PATTERN "tests" EXCLUDE PATTERN "fuzz" EXCLUDE)
  endif()
endforeach()
# Settings defaults, strings tables and bundles: a program finds them through ORVI_SOURCE_DIR, in a
# `resources` folder beside it or above it, or in <prefix>/share/orvi/resources when it runs below
# <prefix>.
install(DIRECTORY resources DESTINATION ${CMAKE_INSTALL_DATADIR}/orvi)

foreach(group UI MEDIA ICU)
  list(JOIN ORVI_PKG_${group} " " ORVI_PKG_${group}_TEXT)
endforeach()
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/orviConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/orviConfig.cmake INSTALL_DESTINATION ${ORVI_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/orviConfigVersion.cmake
                                 COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/orviConfig.cmake ${PROJECT_BINARY_DIR}/orviConfigVersion.cmake
        DESTINATION ${ORVI_CMAKE_DIR})
