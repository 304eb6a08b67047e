# Native controls for windows whose view is a widget tree (Windows build only); the runtime places them.
if(NOT WIN32 OR TARGET lattiro_ui_controls)
  return()
endif()
add_library(lattiro_ui_controls STATIC ${CMAKE_CURRENT_LIST_DIR}/controls.cpp ${CMAKE_CURRENT_LIST_DIR}/control_fonts.cpp
            ${CMAKE_CURRENT_LIST_DIR}/control_names.cpp ${CMAKE_CURRENT_LIST_DIR}/control_paint.cpp
            ${CMAKE_CURRENT_LIST_DIR}/control_surfaces.cpp ${CMAKE_CURRENT_LIST_DIR}/control_edit.cpp
            ${CMAKE_CURRENT_LIST_DIR}/control_buttons.cpp ${CMAKE_CURRENT_LIST_DIR}/control_slider.cpp
            ${CMAKE_CURRENT_LIST_DIR}/control_text.cpp)
target_link_libraries(lattiro_ui_controls PUBLIC lattiro_ui user32 gdi32 comctl32 ole32 uuid)
if(TARGET lattiro_ui_win32)
  target_link_libraries(lattiro_ui_win32 PUBLIC lattiro_ui_controls)
endif()
