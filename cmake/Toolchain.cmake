# Compiler flags shared by every target of both builds.
option(LATTIRO_TESTS "Build the tests" ON)
option(LATTIRO_BENCH "Build the benchmarks (native only)" OFF)
option(LATTIRO_FUZZ "Build the libFuzzer targets (clang, native only)" OFF)
option(LATTIRO_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

add_compile_options(-Wall -Wextra -Wpedantic)

if(WIN32)
  # The shipped executable needs no DLL beside it.
  add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00 WINVER=0x0A00)
  add_link_options(-static -static-libgcc -static-libstdc++)
endif()

if(LATTIRO_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=address,undefined)
endif()

find_program(CCACHE ccache)
if(CCACHE)
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE})
endif()
