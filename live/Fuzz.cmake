# Fuzz targets of the live classroom (see fuzz/CMakeLists.txt); corpora in fuzz/corpus/<name>/.
orvi_add_fuzz(snapshot_record SOURCE ${CMAKE_CURRENT_LIST_DIR}/fuzz/SnapshotRecordFuzz.cpp LIBS orvi_client)
