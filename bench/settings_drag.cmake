# A volume slider drag through Preferences: the main thread's time per
# assignment and the settings file's writes, on a quiet disk and beside
# another program writing: ./bench/settings_drag_bench [--load]
if(VESH_APP)
  add_executable(settings_drag_bench ${CMAKE_CURRENT_LIST_DIR}/settings_drag_bench.cpp)
  target_link_libraries(settings_drag_bench PRIVATE vesh_model)
endif()
