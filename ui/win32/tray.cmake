# The Win32 notification-area facility (included from ui/win32/CMakeLists.txt).
if(NOT WIN32)
  return()
endif()
add_library(lattiro_ui_win32_tray STATIC ${CMAKE_CURRENT_LIST_DIR}/tray.cpp)
target_link_libraries(lattiro_ui_win32_tray PUBLIC lattiro_ui PRIVATE lattiro_ui_win32 lattiro_ui_win32_icon lattiro_ui_win32_scene user32 shell32 gdi32)
