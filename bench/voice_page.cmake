# The dashboard window's CPU with the voice page open (the avatar's 30 frames
# a second), against the overview page; under a display, as the application
# draws there: tests/app/desktop.sh --x11 -- ./bench/voice_page_bench [seconds]
if(VESH_APP)
  add_executable(voice_page_bench ${CMAKE_CURRENT_LIST_DIR}/voice_page_bench.cpp)
  target_link_libraries(voice_page_bench PRIVATE vesh_shell vesh_dashboard vesh_dashboardplugin vesh_kit
    vesh_kitplugin vesh_notchplugin vesh_model)
endif()
