# corvex_add_model(<name> <source>...)
#
# Builds a model (simple modules, message classes, anything it registers) as
# the plugin <name>.so in the current build directory, to be loaded into the
# program with `corvex -l <name>` or `load-libs = <name>` in the ini file.
# The plugin carries no copy of the kernel: the kernel's symbols are resolved
# against the corvex program that loads it, so a model is built against one
# installed Corvex and runs with that program. Add more settings to the
# target as usual (target_compile_definitions(<name> ...)).
#
# Used by models built against an installed Corvex (find_package(Corvex)) and
# by the examples inside the Corvex source tree alike.
function(corvex_add_model name)
  if(NOT ARGN)
    message(FATAL_ERROR "corvex_add_model(${name}): no source files given")
  endif()
  if(NOT TARGET Corvex::corvex)
    message(FATAL_ERROR "corvex_add_model(${name}): Corvex::corvex is not defined; call find_package(Corvex) first")
  endif()
  add_library(${name} MODULE ${ARGN})
  # Gives the include path and the C++ standard; on Linux nothing is linked.
  target_link_libraries(${name} PRIVATE Corvex::corvex)
  # `-l name` appends ".so" and takes the name as it is: no "lib" in front.
  set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".so")
endfunction()
