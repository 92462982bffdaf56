# Empties (or makes) each folder of DIRS.
foreach(dir IN LISTS DIRS)
  file(REMOVE_RECURSE "${dir}")
  file(MAKE_DIRECTORY "${dir}")
endforeach()
