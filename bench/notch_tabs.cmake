# Switching the notch card to the usage, servers, routes and updates tabs:
# choice to first frame (needs the app and a display):
#   ./bench/notch_tabs_bench [rounds]
if(VESH_APP)
  add_executable(notch_tabs_bench ${CMAKE_CURRENT_LIST_DIR}/notch_tabs_bench.cpp)
  target_link_libraries(notch_tabs_bench PRIVATE vesh_notch vesh_notchplugin vesh_kit vesh_kitplugin vesh_model vesh_shell)
endif()
