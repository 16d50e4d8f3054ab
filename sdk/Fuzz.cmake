# Fuzz targets of the real-time SDK (see fuzz/CMakeLists.txt); corpora in fuzz/corpus/<name>/.
orvi_add_fuzz(kcp_input SOURCE ${CMAKE_CURRENT_LIST_DIR}/mm/signal/kcp/fuzz/KcpInputFuzz.cpp LIBS orvi_realtime)
orvi_add_fuzz(signal_package_reader SOURCE ${CMAKE_CURRENT_LIST_DIR}/fuzz/PackageReaderFuzz.cpp LIBS orvi_realtime)
