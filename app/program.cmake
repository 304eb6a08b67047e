# The GUI program frame, the GUI channel and the update step, on top of the application state.
add_library(lattiro_app STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/channel.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/program.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/settings.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/settings_view.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/update.cpp)
target_link_libraries(lattiro_app PUBLIC lattiro_app_core lattiro_ui lattiro_config_file lattiro_win lattiro_log)
