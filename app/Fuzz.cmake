# Fuzz targets of the app's screens and records (see fuzz/CMakeLists.txt).
orvi_add_fuzz(coin_amount SOURCE ${CMAKE_CURRENT_LIST_DIR}/payments/fuzz/CoinAmountFuzz.cpp LIBS orvi_client)
