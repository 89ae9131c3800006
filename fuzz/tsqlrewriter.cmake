tamme_fuzzer(tsqlrewriter SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_tsqlrewriter.cpp LIBS tamme_db)
