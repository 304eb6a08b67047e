# The application state, its event handler, the hotkey commands and the overlays.
add_library(lattiro_app_core STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/app.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/commands.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/overlay.cpp)
target_link_libraries(lattiro_app_core PUBLIC lattiro_core lattiro_win lattiro_ui lattiro_log lattiro_config_file)
