# The header check: every header of src/, programs/ and tests/framework/
# compiles on its own, as the first include of a file. A header that leans on
# what its includers happen to include before it (a class only declared
# where an inline function converts or calls it, a Qt header it never
# includes) builds today in one order and fails in another: in a build
# without unity batches, with another compiler, or once an includer changes.
#
# Each header gets a generated file that includes it and nothing else (twice:
# the second include must add nothing, so a header without its guard fails),
# compiled with the flags, definitions and include folders of the library
# (or program) whose sources hold the header, and with that library's
# precompiled headers where it has them: with clang about a third of a
# second of processor time a header instead of nearly two (the whole check on
# two cores: about a minute and a half on a cold compiler cache, twenty
# seconds from the cache), at the price that a header which leaves out one of
# the common Qt headers (TARVEL_PCH_MODEL and the others in
# cmake/TarvelHelpers.cmake) is not caught here; with TARVEL_PCH=OFF the
# check catches that too. The files compile to objects without debug
# information (they hold no code), so that the build keeps them up to date
# and the compiler cache can answer them, and nothing links them. A header
# that does not compile fails the build at
#   header_check/<its path in the tree>.cpp
# with the compiler's message about the header itself.
#
# TARVEL_HEADER_CHECK=ON (the ci preset) builds the check with everything
# else; the target tarvel_header_check builds the check and what it needs
# (the libraries whose headers it compiles).
option(TARVEL_HEADER_CHECK "Compile every header on its own (target tarvel_header_check)" OFF)

# tarvel_all_targets(<out-var> <folder>) lists the targets of a folder and of
# every folder below it.
function(tarvel_all_targets out dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    tarvel_all_targets(below ${sub})
    list(APPEND targets ${below})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# tarvel_header_check() defines the check once every target is known (at the
# end of the top folder). A header belongs to the target whose sources list
# it, or else to the one that compiles the source file of the same name
# beside it, or else to the owner of another header of its folder.
function(tarvel_header_check)
  if(NOT TARVEL_HEADER_CHECK)
    return()
  endif()
  set(roots src programs tests/framework)
  set(owned)
  tarvel_all_targets(targets ${PROJECT_SOURCE_DIR})
  foreach(pass listed beside)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
        continue()
      endif()
      get_target_property(sources ${target} SOURCES)
      get_target_property(source_dir ${target} SOURCE_DIR)
      foreach(source IN LISTS sources)
        if(source MATCHES "^\\$<")
          continue()
        endif()
        get_filename_component(source ${source} ABSOLUTE BASE_DIR ${source_dir})
        if(pass STREQUAL "listed" AND source MATCHES "\\.h$")
          set(header ${source})
        elseif(pass STREQUAL "beside" AND source MATCHES "\\.cpp$")
          string(REGEX REPLACE "\\.cpp$" ".h" header ${source})
          if(NOT EXISTS ${header})
            continue()
          endif()
        else()
          continue()
        endif()
        file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${header})
        set(in_roots FALSE)
        foreach(root IN LISTS roots)
          if(relative MATCHES "^${root}/")
            set(in_roots TRUE)
          endif()
        endforeach()
        if(NOT in_roots OR relative IN_LIST owned)
          continue()
        endif()
        list(APPEND owned ${relative})
        get_filename_component(folder ${relative} DIRECTORY)
        set(owner_of_${relative} ${target})
        set(owner_of_folder_${folder} ${target})
      endforeach()
    endforeach()
  endforeach()

  set(headers)
  foreach(root IN LISTS roots)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/${root}/*.h)
    list(APPEND headers ${found})
  endforeach()
  list(SORT headers)
  set(owners)
  foreach(relative IN LISTS headers)
    if(NOT DEFINED owner_of_${relative})
      get_filename_component(folder ${relative} DIRECTORY)
      if(NOT DEFINED owner_of_folder_${folder})
        message(FATAL_ERROR "header check: ${relative} belongs to no library or program (none compiles a "
                            "file of its folder), so nothing says how to compile it")
      endif()
      set(owner_of_${relative} ${owner_of_folder_${folder}})
    endif()
    set(owner ${owner_of_${relative}})
    # Included the way the tree includes it: from the rung folders' parent,
    # from the tests' folder, or, in a program's folder, by its own name.
    if(relative MATCHES "^src/(.*)$")
      set(include ${CMAKE_MATCH_1})
    elseif(relative MATCHES "^tests/(.*)$")
      set(include ${CMAKE_MATCH_1})
    else()
      get_filename_component(include ${relative} NAME)
    endif()
    set(file ${CMAKE_BINARY_DIR}/header_check/${relative}.cpp)
    file(CONFIGURE OUTPUT ${file}
      CONTENT "// The header check: ${relative} compiles on its own, and once more adds nothing.\n#include \"${include}\"\n#include \"${include}\"\n")
    if(NOT owner IN_LIST owners)
      list(APPEND owners ${owner})
      set(files_of_${owner})
    endif()
    list(APPEND files_of_${owner} ${file})
  endforeach()

  add_custom_target(tarvel_header_check)
  foreach(owner IN LISTS owners)
    set(check tarvel_header_check_${owner})
    add_library(${check} OBJECT ${files_of_${owner}})
    # What the owner offers its users (through a link, so that imported
    # libraries' folders stay system folders, whose warnings are not ours),
    # and its own flags, definitions and include folders with those of
    # everything it links, public or private: they evaluate through its
    # links, in its own folder (where the imported targets it links are
    # known).
    get_target_property(type ${owner} TYPE)
    if(NOT type STREQUAL "EXECUTABLE")
      target_link_libraries(${check} PRIVATE ${owner})
    endif()
    target_include_directories(${check} PRIVATE $<TARGET_PROPERTY:${owner},INCLUDE_DIRECTORIES>)
    target_compile_definitions(${check} PRIVATE $<TARGET_PROPERTY:${owner},COMPILE_DEFINITIONS>)
    target_compile_options(${check} PRIVATE $<TARGET_PROPERTY:${owner},COMPILE_OPTIONS> -g0)
    # Qt asks for position-independent code (and the precompiled headers
    # were compiled so).
    set_target_properties(${check} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF UNITY_BUILD OFF
      POSITION_INDEPENDENT_CODE ON)
    get_target_property(visibility ${owner} CXX_VISIBILITY_PRESET)
    if(visibility)
      set_target_properties(${check} PROPERTIES CXX_VISIBILITY_PRESET ${visibility})
    endif()
    # Files the owner's build generates (the wagon schema classes) come
    # first; Ninja orders only the generating steps before these compiles,
    # not the owner's whole build.
    add_dependencies(${check} ${owner})
    # An owner whose headers serve code that links more than the owner
    # itself (the test framework's) says with what they are checked.
    get_target_property(extra_libs ${owner} TARVEL_HEADER_CHECK_LIBS)
    get_target_property(extra_options ${owner} TARVEL_HEADER_CHECK_OPTIONS)
    get_target_property(extra_pch ${owner} TARVEL_HEADER_CHECK_PCH)
    if(extra_libs)
      target_link_libraries(${check} PRIVATE ${extra_libs})
    endif()
    if(extra_options)
      target_compile_options(${check} PRIVATE ${extra_options})
    endif()
    if(TARVEL_PCH)
      get_target_property(holder ${owner} PRECOMPILE_HEADERS_REUSE_FROM)
      get_target_property(own ${owner} PRECOMPILE_HEADERS)
      if(extra_pch AND TARGET ${extra_pch})
        target_precompile_headers(${check} REUSE_FROM ${extra_pch})
      elseif(holder)
        target_precompile_headers(${check} REUSE_FROM ${holder})
      elseif(own)
        target_precompile_headers(${check} REUSE_FROM ${owner})
      endif()
    endif()
    add_dependencies(tarvel_header_check ${check})
  endforeach()
  list(LENGTH headers count)
  message(STATUS "Header check: ${count} headers")
endfunction()
