tamme_fuzzer(unpack SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_unpack.cpp LIBS tamme_common)
