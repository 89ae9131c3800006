tamme_fuzzer(kasurida SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_kasurida.cpp LIBS tamme_frame)
