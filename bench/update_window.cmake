# The update window over a release record of many highlights: show to first
# frame, the longest stall of the event loop, and memory after (needs the app
# and a display): ./bench/update_window_bench [highlights…]
if(VESH_APP)
  add_executable(update_window_bench ${CMAKE_CURRENT_LIST_DIR}/update_window_bench.cpp)
  target_link_libraries(update_window_bench PRIVATE vesh_shell vesh_updates vesh_updatesplugin vesh_kitplugin vesh_notchplugin)
endif()
