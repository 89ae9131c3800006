tamme_fuzzer(routine SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_routine.cpp ${CMAKE_CURRENT_LIST_DIR}/DemoEngine.cpp LIBS tamme_db)
target_compile_definitions(fuzz_routine PRIVATE TAMME_SQL_SCRIPTS_DIR="${PROJECT_SOURCE_DIR}/db/sql")
