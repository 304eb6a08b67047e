# The one-definition rule across lattiro.exe. Two classes of one name in two files compile and link
# without a word, and the linker then keeps one inline member (a constructor, a destructor) for both.
# GCC's link-time optimizer compares every type by its name across the whole program, so the program's
# sources are compiled once more into LTO objects (no code, no debug information) and linked with
# -Werror=odr: the build fails on such a clash. Windows build with GCC only, where the program is built.
#
# Included where the `lattiro` executable is defined, once all the libraries it links exist.
if(NOT WIN32 OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU" OR NOT TARGET lattiro)
  return()
endif()
option(LATTIRO_ODR_CHECK "Link lattiro.exe's sources once more with -flto -Werror=odr" ON)
if(NOT LATTIRO_ODR_CHECK)
  return()
endif()

# The static and object libraries of this build that `target` links, directly or through others.
function(lattiro_odr_closure target out)
  set(seen ${${out}})
  get_target_property(links ${target} LINK_LIBRARIES)
  if(NOT links)
    return()
  endif()
  foreach(lib ${links})
    if(NOT TARGET ${lib} OR lib IN_LIST seen)
      continue()
    endif()
    get_target_property(type ${lib} TYPE)
    get_target_property(imported ${lib} IMPORTED)
    if(imported OR NOT type MATCHES "^(STATIC|OBJECT)_LIBRARY$")
      continue()
    endif()
    list(APPEND seen ${lib})
    lattiro_odr_closure(${lib} seen)
  endforeach()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

set(lattiro_odr_targets "")
lattiro_odr_closure(lattiro lattiro_odr_targets)
list(APPEND lattiro_odr_targets lattiro)

set(lattiro_odr_objects "")
foreach(target ${lattiro_odr_targets})
  get_target_property(sources ${target} SOURCES)
  get_target_property(dir ${target} SOURCE_DIR)
  set(compiled "")
  foreach(source ${sources})
    if(source MATCHES "\\.(cpp|cc|cxx)$")
      if(NOT IS_ABSOLUTE ${source})
        set(source ${dir}/${source})
      endif()
      list(APPEND compiled ${source})
    endif()
  endforeach()
  if(NOT compiled)
    continue()
  endif()
  # Built as the target's own sources are: its options, definitions and include folders, and whatever
  # the libraries it links require.
  set(copy lattiro_odr_${target})
  add_library(${copy} OBJECT ${compiled})
  foreach(property INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS COMPILE_FEATURES)
    get_target_property(value ${target} ${property})
    if(value)
      set_property(TARGET ${copy} PROPERTY ${property} ${value})
    endif()
  endforeach()
  target_link_libraries(${copy} PRIVATE $<TARGET_PROPERTY:${target},LINK_LIBRARIES>)
  # Only the optimizer's view of the program is needed: no machine code in the objects, none optimized.
  target_compile_options(${copy} PRIVATE -flto -fno-fat-lto-objects -O0 -g0)
  list(APPEND lattiro_odr_objects $<TARGET_OBJECTS:${copy}>)
endforeach()

# Linked like the program; its own libraries only bring the system's, since every symbol of theirs is
# already defined by the objects. In one unit: mingw-w64's GCC 12 cannot read back the partitions of
# objects compiled at -O0 ("two or more sections for .gnu.lto_...").
add_executable(lattiro_odr_check WIN32 ${lattiro_odr_objects})
target_link_libraries(lattiro_odr_check PRIVATE $<TARGET_PROPERTY:lattiro,LINK_LIBRARIES>)
target_link_options(lattiro_odr_check PRIVATE -flto -flto-partition=none -O0 -Werror=odr)
