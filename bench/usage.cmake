# The usage scan benchmark: a whole-process run over a generated history
# (cold, warm, one line appended). Not part of the test run; build, then run
# ./bench/usage_scan_bench from a Release build for figures.
add_executable(usage_scan_bench
  ${CMAKE_CURRENT_LIST_DIR}/usage_scan_bench.cpp
  ${CMAKE_CURRENT_LIST_DIR}/usage_corpus.cpp
)
target_link_libraries(usage_scan_bench PRIVATE vesh_core)
