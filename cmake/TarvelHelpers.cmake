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

# tarvel_unfuzzed(<target>...) leaves the fuzzer's coverage out of targets
# that no fuzz target links (widget libraries, the programs, the test
# framework): its counters there would only cost compile and run time.
function(tarvel_unfuzzed)
  if(TARVEL_FUZZ)
    foreach(target IN LISTS ARGN)
      target_compile_options(${target} PRIVATE -fno-sanitize=fuzzer-no-link)
    endforeach()
  endif()
endfunction()

# tarvel_widget_library(<target>...) marks the libraries of widgets (a
# rung's ui/ folder, the 3D view, and the holder of their precompiled
# headers). No fuzz target links them. Under the sanitizers they compile at
# -O0: most of their code is the forms' generated set-up functions,
# thousands of lines each, whose optimisation with the checks took about
# two thirds of these libraries' compile time; the checks are the same, and
# the time of a widget test goes to Qt's own (unchecked) drawing and layout.
function(tarvel_widget_library)
  tarvel_unfuzzed(${ARGN})
  if(TARVEL_SANITIZE)
    foreach(target IN LISTS ARGN)
      target_compile_options(${target} PRIVATE -O0)
    endforeach()
  endif()
endfunction()

# Precompiled headers. Nearly every file includes a handful of Qt headers
# whose parsing costs more than the file itself; each library, and one
# holder per kind of test executable, compiles them once. TARVEL_PCH=OFF
# turns them off (e.g. to check that every file includes what it uses).
option(TARVEL_PCH "Precompile the common Qt headers" ON)
# A precompiled header that a compilation cannot use (different definitions
# or flags) would silently cost a full parse of its headers: say so.
if(TARVEL_PCH)
  add_compile_options(-Winvalid-pch)
endif()
set(TARVEL_PCH_MODEL
  <QObject> <QString> <QStringList> <QByteArray> <QList> <QVector> <QHash>
  <QMap> <QSet> <QVariant> <QPointer> <QSharedPointer> <QJsonObject>
  <QJsonArray> <QJsonDocument> <QJsonValue> <QUuid> <QDebug> <QTimer>
  <QThread> <QMutex> <QMutexLocker> <QDateTime> <QElapsedTimer> <QFile>
  <QDir> <QFileInfo> <QSettings> <QCoreApplication> <QHostAddress>
  <QTcpSocket> <QUdpSocket>)
set(TARVEL_PCH_WIDGETS
  <QWidget> <QApplication> <QLabel> <QLineEdit> <QPushButton> <QComboBox>
  <QCheckBox> <QSpinBox> <QDoubleSpinBox> <QTableWidget> <QHeaderView>
  <QTabWidget> <QVBoxLayout> <QHBoxLayout> <QGridLayout>)
set(TARVEL_PCH_TEST <QtTest> <QSignalSpy> <QTemporaryDir>)

# tarvel_precompile(<target> [WIDGETS] [TEST] [PROTOBUF]) gives a target the
# common headers: the model set, the widget set for widget libraries, the Qt
# Test set for test code, the protobuf runtime and the wagon schema classes
# for wagon code (cmake/TarvelWagonSchema.cmake).
function(tarvel_precompile target)
  cmake_parse_arguments(P "WIDGETS;TEST;PROTOBUF" "" "" ${ARGN})
  if(NOT TARVEL_PCH)
    return()
  endif()
  set(headers ${TARVEL_PCH_MODEL})
  if(P_WIDGETS)
    list(APPEND headers ${TARVEL_PCH_WIDGETS})
  endif()
  if(P_TEST)
    list(APPEND headers ${TARVEL_PCH_TEST})
  endif()
  if(P_PROTOBUF)
    list(APPEND headers ${TARVEL_PCH_PROTOBUF})
  endif()
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()

# tarvel_reuse_precompiled(<target> <holder>) compiles <target> with the
# headers <holder> precompiled (same flags and definitions, so one build of
# them serves every test executable of that kind).
function(tarvel_reuse_precompiled target holder)
  if(TARVEL_PCH)
    target_precompile_headers(${target} REUSE_FROM ${holder})
  endif()
endfunction()

# tarvel_links(<target> <var> <libraries>...) sets <var> to TRUE when
# <target> compiles with the usage requirements of one of <libraries>, that
# is when one reaches it through its own links or its libraries' usage
# requirements (not through link-only dependencies). With Qt5::Widgets: it
# compiles with Qt Widgets' definitions (QT_WIDGETS_LIB).
function(tarvel_links target var)
  set(queue ${target})
  set(seen)
  set(found FALSE)
  while(queue)
    list(POP_FRONT queue current)
    if(current IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${current})
    if(current IN_LIST ARGN)
      set(found TRUE)
      break()
    endif()
    if(NOT TARGET ${current})
      continue()
    endif()
    get_target_property(libs ${current} INTERFACE_LINK_LIBRARIES)
    if(current STREQUAL target)
      get_target_property(own ${current} LINK_LIBRARIES)
      list(APPEND libs ${own})
    endif()
    foreach(lib IN LISTS libs)
      if(lib AND NOT lib MATCHES "NOTFOUND$" AND NOT lib MATCHES "^\\$<LINK_ONLY:")
        list(APPEND queue ${lib})
      endif()
    endforeach()
  endwhile()
  set(${var} ${found} PARENT_SCOPE)
endfunction()

# tarvel_reuse_precompiled_by_kind(<target> <model holder> <widgets holder>
# [<protobuf holder>]) gives <target> the precompiled headers of its kind
# once every target is known (tarvel_assign_precompiled, at the end of the
# top folder): a set compiled without QT_WIDGETS_LIB does not fit a file
# compiled with it (GCC ignores it and parses everything; clang would use it
# and miss the widget parts of Qt Test). Model code that links the wagon
# client library gets the protobuf holder's set where one is given.
function(tarvel_reuse_precompiled_by_kind target model widgets)
  set(protobuf ${ARGV3})
  if(NOT protobuf)
    set(protobuf ${model})
  endif()
  set_property(GLOBAL APPEND PROPERTY TARVEL_PCH_USERS "${target}|${model}|${widgets}|${protobuf}")
endfunction()

function(tarvel_assign_precompiled)
  get_property(users GLOBAL PROPERTY TARVEL_PCH_USERS)
  foreach(entry IN LISTS users)
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 target)
    list(GET parts 1 model)
    list(GET parts 2 widgets)
    list(GET parts 3 protobuf)
    tarvel_links(${target} with_widgets Qt5::Widgets)
    tarvel_links(${target} with_wagon tarvel_wagon DKClientServerCommunication)
    if(with_widgets)
      tarvel_reuse_precompiled(${target} ${widgets})
    elseif(with_wagon)
      tarvel_reuse_precompiled(${target} ${protobuf})
    else()
      tarvel_reuse_precompiled(${target} ${model})
    endif()
  endforeach()
endfunction()

# Unity builds. A library's sources are compiled in batches of
# TARVEL_UNITY_BATCH files, one compiler run per batch: the headers, the
# inline functions and the templates that the files share are parsed and
# optimised once per batch instead of once per file. Each file's
# file-scope helpers (anonymous namespace, static) must therefore have names
# of their own within the library: two files that define the same one fail
# to compile once they share a batch. A file that cannot share one is
# marked with the source property SKIP_UNITY_BUILD_INCLUSION.
# TARVEL_UNITY=OFF compiles every file on its own (the ci and sanitize
# presets turn it on).
option(TARVEL_UNITY "Compile the libraries in unity batches" OFF)
set(TARVEL_UNITY_BATCH 8 CACHE STRING "Sources per unity batch of a library")

# tarvel_unity(<target>) compiles a library target in unity batches when
# TARVEL_UNITY is on. The moc output of the library's headers
# (mocs_compilation.cpp, which CMake keeps out of unity batches) joins the
# last batch through a source of its own instead of being compiled apart.
function(tarvel_unity target)
  if(NOT TARVEL_UNITY)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${TARVEL_UNITY_BATCH})
  get_target_property(automoc ${target} AUTOMOC)
  if(automoc)
    set(mocs ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/mocs_compilation.cpp)
    set(wrapper ${CMAKE_CURRENT_BINARY_DIR}/${target}_mocs.cpp)
    # Written only when its text changes, so a new configure does not
    # recompile the batch.
    file(CONFIGURE OUTPUT ${wrapper} CONTENT "#include \"${target}_autogen/mocs_compilation.cpp\"\n")
    target_sources(${target} PRIVATE ${wrapper})
    set_source_files_properties(${mocs} PROPERTIES HEADER_FILE_ONLY ON)
  endif()
endfunction()
