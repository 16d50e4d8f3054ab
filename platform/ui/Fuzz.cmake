# Fuzz targets of platform/ui (see fuzz/CMakeLists.txt).
orvi_add_fuzz(image_decode SOURCE ${CMAKE_CURRENT_LIST_DIR}/fuzz/ImageDecodeFuzz.cpp LIBS orvi_platform)
