# Fuzz targets of platform/storage (see fuzz/CMakeLists.txt).
orvi_add_fuzz(strings_table SOURCE ${CMAKE_CURRENT_LIST_DIR}/fuzz/StringsTableFuzz.cpp LIBS orvi_platform)
orvi_add_fuzz(property_list SOURCE ${CMAKE_CURRENT_LIST_DIR}/fuzz/PropertyListFuzz.cpp LIBS orvi_platform)
