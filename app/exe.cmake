# Start-up and the self-test join the application library (both are tested natively); lattiro.exe is the
# Windows program built on it.
if(TARGET lattiro_app)
  target_sources(lattiro_app PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/selftest.cpp
                                     ${CMAKE_CURRENT_SOURCE_DIR}/startup.cpp)
endif()

if(WIN32 AND TARGET lattiro_app AND TARGET lattiro_ui_win32 AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/tray.hpp)
  enable_language(RC)
  # GUI subsystem (no console), fully static like every target of this build, with the manifest and the
  # version resource from lattiro.rc.
  add_executable(lattiro WIN32 ${CMAKE_CURRENT_SOURCE_DIR}/main.cpp ${CMAKE_CURRENT_SOURCE_DIR}/lattiro.rc)
  set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/lattiro.rc PROPERTIES
                              OBJECT_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/lattiro.manifest)
  target_link_libraries(lattiro PRIVATE lattiro_options lattiro_app lattiro_ui_win32)
endif()
