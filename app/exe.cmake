# Start-up and the self-test join the application library (both are tested natively); lattiro.exe is the
# Windows program built on it.
target_sources(lattiro_app PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/selftest.cpp ${CMAKE_CURRENT_SOURCE_DIR}/startup.cpp)

if(WIN32)
  enable_language(RC)
  # GUI subsystem (no console), fully static like every target of this build, with the manifest and the
  # version resource from lattiro.rc.
  add_executable(lattiro WIN32 ${CMAKE_CURRENT_SOURCE_DIR}/main.cpp ${CMAKE_CURRENT_SOURCE_DIR}/lattiro.rc)
  set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/lattiro.rc PROPERTIES
                              OBJECT_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/lattiro.manifest)
  target_link_libraries(lattiro PRIVATE lattiro_options lattiro_app lattiro_tray lattiro_ui_win32)
  # The debug information moves to lattiro.debug beside it, linked by name for a debugger: a loader that
  # reads the whole image (Wine does) would otherwise keep some 75 MB of it resident.
  add_custom_command(TARGET lattiro POST_BUILD
                     COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE:lattiro> $<TARGET_FILE_DIR:lattiro>/lattiro.debug
                     COMMAND ${CMAKE_OBJCOPY} --strip-debug --add-gnu-debuglink=lattiro.debug $<TARGET_FILE:lattiro>
                     WORKING_DIRECTORY $<TARGET_FILE_DIR:lattiro>
                     VERBATIM)
  include(${PROJECT_SOURCE_DIR}/cmake/OdrCheck.cmake)
endif()
