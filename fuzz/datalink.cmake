tamme_fuzzer(datalink SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_datalink.cpp LIBS tamme_db)
