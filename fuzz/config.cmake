tamme_fuzzer(config SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_config.cpp LIBS tamme_frame)
