# The embedded logo and its decoder; the settings window takes its icon from it.
add_library(lattiro_logo STATIC ${CMAKE_CURRENT_SOURCE_DIR}/logo.cpp ${CMAKE_CURRENT_SOURCE_DIR}/logo_png.cpp)
target_link_libraries(lattiro_logo PUBLIC lattiro_ui)
target_link_libraries(lattiro_app PUBLIC lattiro_logo)

# The tray thread over the platform's notification-area facility.
add_library(lattiro_tray STATIC ${CMAKE_CURRENT_SOURCE_DIR}/tray.cpp)
target_link_libraries(lattiro_tray PUBLIC lattiro_app lattiro_logo lattiro_notices lattiro_win lattiro_log)
if(WIN32)
  target_link_libraries(lattiro_tray PUBLIC lattiro_ui_win32_tray)
else()
  target_link_libraries(lattiro_tray PUBLIC lattiro_ui_headless)
endif()
