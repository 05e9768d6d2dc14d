# Helpers shared by the source, test and bench folders.

# tarvel_glob_sources(<out-var> <dir>...) collects the sources of folders,
# re-globbed at build time so a new file needs no CMake edit.
function(tarvel_glob_sources out)
  set(files)
  foreach(dir IN LISTS ARGN)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
      "${dir}/*.cpp" "${dir}/*.h" "${dir}/*.ui" "${dir}/*.qrc")
    list(APPEND files ${found})
  endforeach()
  set(${out} ${files} PARENT_SCOPE)
endfunction()
