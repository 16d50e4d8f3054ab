# Fuzz targets of media (see fuzz/CMakeLists.txt); corpora in fuzz/corpus/<name>/.
orvi_add_fuzz(rtp_reader SOURCE ${CMAKE_CURRENT_LIST_DIR}/rtc/fuzz/RtpReaderFuzz.cpp LIBS orvi_rtc)
orvi_add_fuzz(rtcp_reader SOURCE ${CMAKE_CURRENT_LIST_DIR}/rtc/fuzz/RtcpReaderFuzz.cpp LIBS orvi_rtc)
orvi_add_fuzz(h264_depacketizer SOURCE ${CMAKE_CURRENT_LIST_DIR}/rtc/fuzz/H264DepacketizerFuzz.cpp LIBS orvi_rtc)
orvi_add_fuzz(media_datagram_reader SOURCE ${CMAKE_CURRENT_LIST_DIR}/fuzz/MediaDatagramReaderFuzz.cpp LIBS orvi_realtime)
orvi_add_fuzz(server_group_reply SOURCE ${CMAKE_CURRENT_LIST_DIR}/fuzz/ServerGroupReplyFuzz.cpp LIBS orvi_realtime)
