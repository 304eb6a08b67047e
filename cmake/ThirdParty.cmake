# fmt and stb are header-only. The mingw build must not search /usr/include, so both builds see
# them through a folder of the build's own that links just those two header folders.
set(LATTIRO_THIRD_PARTY_INCLUDE ${CMAKE_BINARY_DIR}/third_party/include)
file(MAKE_DIRECTORY ${LATTIRO_THIRD_PARTY_INCLUDE})
foreach(lib fmt stb)
  if(NOT EXISTS /usr/include/${lib})
    message(FATAL_ERROR "/usr/include/${lib} is missing: run scripts/setup")
  endif()
  if(NOT EXISTS ${LATTIRO_THIRD_PARTY_INCLUDE}/${lib})
    file(CREATE_LINK /usr/include/${lib} ${LATTIRO_THIRD_PARTY_INCLUDE}/${lib} SYMBOLIC)
  endif()
endforeach()

add_library(lattiro_fmt INTERFACE)
target_include_directories(lattiro_fmt SYSTEM INTERFACE ${LATTIRO_THIRD_PARTY_INCLUDE})
target_compile_definitions(lattiro_fmt INTERFACE FMT_HEADER_ONLY)

add_library(lattiro_stb INTERFACE)
target_include_directories(lattiro_stb SYSTEM INTERFACE ${LATTIRO_THIRD_PARTY_INCLUDE}/stb)

# Every library target of the project includes from the top of the tree ("core/geom.hpp").
add_library(lattiro_options INTERFACE)
target_include_directories(lattiro_options INTERFACE ${PROJECT_SOURCE_DIR})
target_link_libraries(lattiro_options INTERFACE lattiro_fmt)
