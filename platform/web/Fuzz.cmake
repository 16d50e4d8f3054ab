# Fuzz targets of platform/web (see fuzz/CMakeLists.txt).
orvi_add_fuzz(devtools_pipe SOURCE ${CMAKE_CURRENT_LIST_DIR}/fuzz/DevToolsPipeFuzz.cpp LIBS orvi_platform)
