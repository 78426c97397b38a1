# corvane_expose(<target> <folder>...)
# Gives <target> (and whatever links it) an include directory that holds only the named folders
# of the source tree, as links. A target then sees its own folder and those of the targets it
# links, nothing else, so an include against the direction of the folders does not compile
# (scripts/check-includes.py names it too, and also refuses the window headers in core folders).
function(corvane_expose target)
  set(view "${CMAKE_BINARY_DIR}/include-views/${target}")
  foreach(folder IN LISTS ARGN)
    get_filename_component(parent "${view}/${folder}" DIRECTORY)
    file(MAKE_DIRECTORY "${parent}")
    file(CREATE_LINK "${CMAKE_SOURCE_DIR}/${folder}" "${view}/${folder}" SYMBOLIC)
  endforeach()
  target_include_directories(${target} PUBLIC "${view}")
endfunction()
