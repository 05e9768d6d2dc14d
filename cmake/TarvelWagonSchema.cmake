# The wagon schema: every schema file of src/wagon/proto/ is compiled by the
# protobuf compiler at build time (no generated source is kept in the tree).
# The files import each other by bare file name, so they are compiled from
# that one folder together.

find_program(TARVEL_PROTOC protoc REQUIRED)
pkg_check_modules(PROTOBUF REQUIRED IMPORTED_TARGET protobuf)

set(TARVEL_WAGON_SCHEMA_DIR ${PROJECT_SOURCE_DIR}/src/wagon/proto)

# The headers that the wagon sources and the wagon tests parse over and
# over (several seconds a file): the protobuf runtime's and the generated
# schema classes' (tarvel_precompile(... PROTOBUF)).
set(TARVEL_PCH_PROTOBUF
  <google/protobuf/message.h> <google/protobuf/arena.h> <google/protobuf/descriptor.h>
  <google/protobuf/descriptor.pb.h> <google/protobuf/io/coded_stream.h>
  <google/protobuf/text_format.h> <google/protobuf/util/message_differencer.h>)
file(GLOB tarvel_wagon_schema_files CONFIGURE_DEPENDS ${TARVEL_WAGON_SCHEMA_DIR}/*.proto)
foreach(file IN LISTS tarvel_wagon_schema_files)
  get_filename_component(name ${file} NAME_WE)
  list(APPEND TARVEL_PCH_PROTOBUF "\"${name}.pb.h\"")
endforeach()

# tarvel_wagon_schema(<target>) generates the C++ message classes of every
# schema file into <binary dir>/DKClientServerCommunication/proto_cpp of the
# calling folder and compiles them into <target>, which then offers their
# headers by bare name ("WagonConfiguration.pb.h") and the protobuf runtime
# to whatever links it. Each wagon library calls it once for itself.
# tarvel_wagon_schema(<target> PRIVATE) keeps both to <target>.
function(tarvel_wagon_schema target)
  set(scope PUBLIC)
  if(ARGV1 STREQUAL "PRIVATE")
    set(scope PRIVATE)
  endif()
  file(GLOB schema CONFIGURE_DEPENDS ${TARVEL_WAGON_SCHEMA_DIR}/*.proto)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/DKClientServerCommunication/proto_cpp)
  set(generated)
  foreach(file IN LISTS schema)
    get_filename_component(name ${file} NAME_WE)
    list(APPEND generated ${out}/${name}.pb.cc ${out}/${name}.pb.h)
  endforeach()
  # One rule per folder: two libraries of one folder share the generated
  # files (each compiles them itself).
  get_property(done DIRECTORY PROPERTY TARVEL_WAGON_SCHEMA_GENERATED)
  if(NOT done)
    add_custom_command(
      OUTPUT ${generated}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${out}
      COMMAND ${TARVEL_PROTOC} --proto_path=${TARVEL_WAGON_SCHEMA_DIR} --cpp_out=${out} ${schema}
      DEPENDS ${schema} ${TARVEL_PROTOC}
      COMMENT "Generating the wagon schema classes"
      VERBATIM)
    # The compiler's output: no moc input, and not our warnings to fix.
    # Under the sanitizers it is treated as the protobuf library it calls
    # into: without their checks (they more than doubled its compile time,
    # about half a minute of a two-core build), with the fuzzer's coverage
    # kept.
    # Their flags differ from the library's, so they use none of its
    # precompiled headers (and CMake keeps them out of its unity batches).
    set(generated_options -w)
    if(TARVEL_SANITIZE OR TARVEL_FUZZ)
      list(APPEND generated_options -fno-sanitize=address,undefined)
    endif()
    set_source_files_properties(${generated} PROPERTIES SKIP_AUTOGEN ON COMPILE_OPTIONS "${generated_options}"
      SKIP_PRECOMPILE_HEADERS ON)
    set_property(DIRECTORY PROPERTY TARVEL_WAGON_SCHEMA_GENERATED ON)
  endif()
  target_sources(${target} PRIVATE ${generated})
  target_include_directories(${target} ${scope} ${out})
  target_link_libraries(${target} ${scope} PkgConfig::PROTOBUF)
endfunction()

# tarvel_wagon_schema_python(<target> <folder>) generates the Python modules
# of every schema file into <folder> (the tests' independent reader and
# writer of the text format), as the custom target <target>.
function(tarvel_wagon_schema_python target folder)
  file(GLOB schema CONFIGURE_DEPENDS ${TARVEL_WAGON_SCHEMA_DIR}/*.proto)
  set(generated)
  foreach(file IN LISTS schema)
    get_filename_component(name ${file} NAME_WE)
    list(APPEND generated ${folder}/${name}_pb2.py)
  endforeach()
  add_custom_command(
    OUTPUT ${generated}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    COMMAND ${TARVEL_PROTOC} --proto_path=${TARVEL_WAGON_SCHEMA_DIR} --python_out=${folder} ${schema}
    DEPENDS ${schema} ${TARVEL_PROTOC}
    COMMENT "Generating the wagon schema Python modules"
    VERBATIM)
  add_custom_target(${target} DEPENDS ${generated})
endfunction()
