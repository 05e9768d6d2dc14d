# Helpers shared by the source, test and bench folders.

# The Qt headers nearly every translation unit includes; precompiled once
# per library.
set(TARVEL_PCH_HEADERS
  <QObject> <QString> <QStringList> <QByteArray> <QList> <QVector> <QHash>
  <QMap> <QVariant> <QJsonObject> <QJsonArray> <QJsonDocument> <QJsonValue>
  <QUuid> <QTimer> <QMutex> <QThread> <QDateTime> <QDebug> <QPointer>)

# tarvel_glob_sources(<out-var> <dir>...) collects the .h/.cpp of folders,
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
