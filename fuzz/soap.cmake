tamme_fuzzer(soap SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_soap.cpp LIBS tamme_identity)
