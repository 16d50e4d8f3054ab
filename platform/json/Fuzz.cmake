# Fuzz targets of platform/json (see fuzz/CMakeLists.txt).
orvi_add_fuzz(json_mapper SOURCE ${CMAKE_CURRENT_LIST_DIR}/fuzz/RecordMapperFuzz.cpp LIBS orvi_platform)
