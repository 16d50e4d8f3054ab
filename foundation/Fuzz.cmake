# Fuzz targets of the client foundation (see fuzz/CMakeLists.txt); corpora in fuzz/corpus/<name>/.
orvi_add_fuzz(service_reply SOURCE ${CMAKE_CURRENT_LIST_DIR}/fuzz/ServiceReplyFuzz.cpp LIBS orvi_client)
