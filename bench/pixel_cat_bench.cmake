# The pixel cat's frame, squares and picture, and the idle CPU of an open
# notch card on the usage tab and of the live cat on the strip:
#   QT_QPA_PLATFORM=offscreen ./bench/pixel_cat_bench [--idle]
if(VESH_APP)
  add_executable(pixel_cat_bench ${CMAKE_CURRENT_LIST_DIR}/pixel_cat_bench.cpp)
  target_link_libraries(pixel_cat_bench PRIVATE vesh_notch vesh_notchplugin vesh_kit vesh_kitplugin vesh_model
    benchmark::benchmark)
endif()
