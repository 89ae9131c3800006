tamme_fuzzer(connstring SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_connstring.cpp LIBS tamme_db)
