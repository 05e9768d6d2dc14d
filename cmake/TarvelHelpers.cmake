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

# Precompiled headers. Nearly every file includes a handful of Qt headers
# whose parsing costs more than the file itself; each library, and one
# holder per kind of test executable, compiles them once. TARVEL_PCH=OFF
# turns them off (e.g. to check that every file includes what it uses).
option(TARVEL_PCH "Precompile the common Qt headers" ON)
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

# tarvel_precompile(<target> [WIDGETS] [TEST]) gives a target the common
# headers: the model set, the widget set for widget libraries, the Qt Test
# set for test code.
function(tarvel_precompile target)
  cmake_parse_arguments(P "WIDGETS;TEST" "" "" ${ARGN})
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
