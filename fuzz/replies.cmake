tamme_fuzzer(replies SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_replies.cpp LIBS tamme_identity)
