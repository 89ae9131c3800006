tamme_fuzzer(fileversion SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_fileversion.cpp LIBS tamme_platform)
