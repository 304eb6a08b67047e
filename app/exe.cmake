# Start-up and the self-test join the application library (both are tested natively); lattiro.exe is the
# Windows program built on it.
if(TARGET lattiro_app)
  target_sources(lattiro_app PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/selftest.cpp
                                     ${CMAKE_CURRENT_SOURCE_DIR}/startup.cpp)
endif()
