# Fuzz targets of the live classroom (see fuzz/CMakeLists.txt); corpora in fuzz/corpus/<name>/.
orvi_add_fuzz(app_url SOURCE ${CMAKE_CURRENT_LIST_DIR}/fuzz/AppURLFuzz.cpp LIBS orvi_client)
orvi_add_fuzz(user_extend_reader SOURCE ${CMAKE_CURRENT_LIST_DIR}/fuzz/UserExtendReaderFuzz.cpp LIBS orvi_client)
orvi_add_fuzz(snapshot_record SOURCE ${CMAKE_CURRENT_LIST_DIR}/fuzz/SnapshotRecordFuzz.cpp LIBS orvi_client)
orvi_add_fuzz(board_message SOURCE ${CMAKE_CURRENT_LIST_DIR}/fuzz/BoardMessageFuzz.cpp LIBS orvi_client)
