tamme_fuzzer(certutil SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_certutil.cpp LIBS tamme_identity)
